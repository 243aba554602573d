#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>

#include "core/support/TCommonLogger.h"

// Where every error that leaves a command ends: it writes the report to the log and shows
// the error dialog. One handler exists while the program runs (created by dmCommon); it is
// the application's error hook (TVelunorApplication::notify hands it what escapes an event
// handler) and the target of ReportFatalError, ReportError and ShowMessageBox below.
class TErrorHandler : public QObject {
    Q_OBJECT
public:
    explicit TErrorHandler(TCommonLogger* logger, QObject* parent = nullptr);
    ~TErrorHandler() override;

    // The handler in charge, or null.
    static TErrorHandler* Instance();

    TCommonLogger* Logger() const { return m_logger; }
    void SetLogger(TCommonLogger* logger) { m_logger = logger; }
    // Log only, no dialog.
    bool LogOnly() const { return m_logOnly; }
    void SetLogOnly(bool logOnly) { m_logOnly = logOnly; }
    // The address of the mail link of the error dialog.
    QString SupportEMail() const { return m_supportEMail; }
    void SetSupportEMail(const QString& address) { m_supportEMail = address; }

    // A fatal report naming the place (usually one place tag; several lines are joined
    // with "\r\n"). Called inside a catch block, the caught error is part of the report.
    void ReportFatalError(const QStringList& placeLines);
    // A plain report: the text, and the error's message when one is given.
    void ReportError(const QString& text, std::exception_ptr error = nullptr);
    // A message box, logged.
    QMessageBox::StandardButton ShowMessageBox(
        const QString& text, const QString& caption, QMessageBox::Icon icon,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // The application hook: the error that escaped an event handler or a start-up step
    // (call inside the catch block). The silent abort (EAbort) is let through unseen.
    void HandleException(std::exception_ptr error = std::current_exception());

    // ---- Text of the reports (shared with the tests) ------------------------------------
    // The message of an error ("Неизвестная ошибка" for anything that is not an exception
    // of the program or of the standard library).
    static QString ErrorMessage(std::exception_ptr error);
    // "Исключение типа <type>, адрес 0x<offset> в <module> (<function>)", or without the
    // address when the throw was not seen.
    static QString ErrorTypeLine(std::exception_ptr error);
    static bool IsSilentAbort(std::exception_ptr error);

    // Captions of the two kinds of report.
    static QString FatalCaption() { return QStringLiteral("Фатальная ошибка"); }
    static QString ErrorCaption() { return QStringLiteral("Произошла ошибка"); }

private:
    void FatalPath(QString text, std::exception_ptr error);
    void ShowErrorDialog(const QString& text, const QString& caption, bool critical);
    void Log(const QString& name, const QString& value);

    QPointer<TCommonLogger> m_logger;
    bool m_logOnly = false;
    QString m_supportEMail;
    TErrorHandler* m_previous = nullptr;
};

// Shortcuts to the handler in charge; without one the report goes to stderr.
void ReportFatalError(const QStringList& placeLines);
void ReportFatalError(const QString& place);
void ReportError(const QString& text, std::exception_ptr error = nullptr);
QMessageBox::StandardButton ShowMessageBox(const QString& text, const QString& caption,
                                           QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
