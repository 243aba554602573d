/*
 * Turns exceptions and failure messages into a log entry followed by a dialog, and records message
 * boxes together with the button pressed. Exceptions travel as std::exception_ptr and are rethrown
 * locally to learn their type, so the text helpers work outside the original catch block. Fatal
 * reports all end in FatalPath, while ordinary ones are composed and shown by ReportError. The
 * free functions at the end use the handler in g_handler and fall back to stderr, or to an
 * unlogged message box, when there is none.
 */
#include "gui/support/TErrorHandler.h"

#include "core/db/DbError.h"
#include "core/support/TAbort.h"
#include "core/support/TCommonLogger.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TfrmErrorrDialog.h"
#include "gui/support/ThrowSite.h"

#include <QApplication>

#include <cxxabi.h>

#include <cstdio>

namespace {

// Null until the first handler is constructed; each new handler remembers the one it replaces in
// m_previous.
TErrorHandler* g_handler = nullptr;

const QString kLineBreak = QStringLiteral("\r\n");

// The engine's text is appended only when the user message does not already contain it, so it is
// not shown twice.
QString DbErrorMessage(const DbError& e) {
    QString message = e.userMessage();
    if (!e.engineMessage().isEmpty() && !message.contains(e.engineMessage()))
        message += kLineBreak + QStringLiteral("Сообщение базы данных: ") + e.engineMessage();
    return message;
}

void ToStderr(const QString& caption, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
}

}  // namespace

TErrorHandler::TErrorHandler(TCommonLogger* logger, QObject* parent)
    : QObject(parent), m_logger(logger), m_previous(g_handler) {
    g_handler = this;
}

TErrorHandler::~TErrorHandler() {
    // Only the current handler gives the place back to its predecessor; destroying an older one
    // leaves the newer in force.
    if (g_handler == this)
        g_handler = m_previous;
    if (m_logger)
        m_logger->SetActive(false);
}

TErrorHandler* TErrorHandler::Instance() {
    return g_handler;
}

// ---------------------------------------------------------------------------------------
// Texts

bool TErrorHandler::IsSilentAbort(std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined behaviour, hence the check before the try.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString TErrorHandler::ErrorMessage(std::exception_ptr error) {
    if (!error)
        return QString();
    // DbError is tried first so that its combined message is used rather than plain what(), which
    // is read as UTF-8.
    try {
        std::rethrow_exception(error);
    } catch (const DbError& e) {
        return DbErrorMessage(e);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

QString TErrorHandler::ErrorTypeLine(std::exception_ptr error) {
    if (!error)
        return QString();
    QString type;
    TThrowSite site;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // typeid on the reference yields the dynamic type, not std::exception itself.
        type = ReadableTypeName(typeid(e));
        site = ThrowSiteOf(&e);
    } catch (...) {
        // This ABI call names the exception being handled even when it has no common base, so it
        // must stay inside the catch block. It can return null for a foreign exception.
        const std::type_info* current = abi::__cxa_current_exception_type();
        type = current ? ReadableTypeName(*current) : QStringLiteral("неизвестного типа");
    }
    if (!site.known)
        return QStringLiteral("Исключение типа %1, адрес неизвестен").arg(type);
    // The offset is padded to eight hex digits: 6699 is written as 0x00001a2b.
    QString line =
        QStringLiteral("Исключение типа %1, адрес 0x%2").arg(type).arg(site.offset, 8, 16, QLatin1Char('0'));
    if (!site.module.isEmpty())
        line += QStringLiteral(" в ") + site.module;
    if (!site.function.isEmpty())
        line += QStringLiteral(" (") + site.function + u')';
    return line;
}

// ---------------------------------------------------------------------------------------
// Reports

void TErrorHandler::Log(const QString& name, const QString& value) {
    if (m_logger)
        m_logger->WriteEntry(name, value);
}

void TErrorHandler::ShowErrorDialog(const QString& text, const QString& caption, bool critical) {
    // Log-only mode suppresses the stderr output below as well as the dialog.
    if (m_logOnly)
        return;
    // Widgets need a QApplication, so before it exists, or in a console program, the report goes
    // to stderr.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        ToStderr(caption, text);
        return;
    }
    // An open modal window is preferred as parent because it blocks input to the other windows.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    TfrmErrorrDialog dialog(text, caption, critical, m_supportEMail, parent);
    dialog.exec();
}

// Nothing here ends the process: the call returns once the dialog closes, and stopping is left to
// the caller.
void TErrorHandler::FatalPath(QString text, std::exception_ptr error) {
    text += kLineBreak + QStringLiteral("Выполнение программы будет прекращено.");
    if (m_logger && error)
        text += kLineBreak + ErrorTypeLine(error) + kLineBreak;
    Log(QStringLiteral("Фатальная ошибка"), text);
    ShowErrorDialog(text, FatalCaption(), true);
}

void TErrorHandler::HandleException(std::exception_ptr error) {
    if (!error || IsSilentAbort(error))
        return;
    FatalPath(ErrorMessage(error), error);
}

// Takes the exception from std::current_exception, so call it inside a catch block to have the
// error text included. Outside one the pointer is null and only the place lines are reported.
void TErrorHandler::ReportFatalError(const QStringList& placeLines) {
    const std::exception_ptr error = std::current_exception();
    if (IsSilentAbort(error))
        return;
    QString text = QStringLiteral("Фатальная ошибка ") + placeLines.join(kLineBreak);
    if (error)
        text += kLineBreak + ErrorMessage(error);
    FatalPath(text, error);
}

// EAbort is not filtered out here, unlike in the fatal reports.
void TErrorHandler::ReportError(const QString& text, std::exception_ptr error) {
    QString report = text + kLineBreak;
    if (error)
        report += QStringLiteral("Ошибка: %1").arg(ErrorMessage(error)) + kLineBreak;
    Log(QStringLiteral("Произошла ошибка"), report);
    ShowErrorDialog(report, ErrorCaption(), false);
}

QMessageBox::StandardButton TErrorHandler::ShowMessageBox(const QString& text, const QString& caption,
                                                          QMessageBox::Icon icon,
                                                          QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton defaultButton) {
    // Logged before the box opens, so the question is recorded even if no answer follows. Log-only
    // mode does not apply, since the caller needs the button.
    Log(QStringLiteral("MBoxCap"), caption);
    Log(QStringLiteral("MboxText"), text);
    const QMessageBox::StandardButton pressed =
        TMessageBox::Show(text, caption, icon, buttons, defaultButton);
    Log(QStringLiteral("MboxRez"), QString::number(int(pressed)));
    return pressed;
}

// ---------------------------------------------------------------------------------------
// Shortcuts

void ReportFatalError(const QStringList& placeLines) {
    if (TErrorHandler* handler = TErrorHandler::Instance()) {
        handler->ReportFatalError(placeLines);
        return;
    }
    ToStderr(TErrorHandler::FatalCaption(), placeLines.join(QStringLiteral("\r\n")));
}

void ReportFatalError(const QString& place) {
    ReportFatalError(QStringList{place});
}

void ReportError(const QString& text, std::exception_ptr error) {
    if (TErrorHandler* handler = TErrorHandler::Instance()) {
        handler->ReportError(text, error);
        return;
    }
    // With a null error ErrorMessage returns an empty string, so only the text is printed.
    ToStderr(TErrorHandler::ErrorCaption(), text + u' ' + TErrorHandler::ErrorMessage(error));
}

QMessageBox::StandardButton ShowMessageBox(const QString& text, const QString& caption,
                                           QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) {
    if (TErrorHandler* handler = TErrorHandler::Instance())
        return handler->ShowMessageBox(text, caption, icon, buttons, defaultButton);
    return TMessageBox::Show(text, caption, icon, buttons, defaultButton);
}
