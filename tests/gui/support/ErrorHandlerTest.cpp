/*
 * Checks how errors are reported to the user: the text, caption and default button of the error
 * dialog, what its buttons do, and what is written to the log. A report blocks until its dialog
 * closes, so a test first arms PressOnErrorDialog, which will read the dialog and press a button,
 * and only then makes the report. Hooks in the fixture stand in for message boxes, for ending the
 * process and for opening links, so their effects can be read afterwards. An answer to a message
 * box must be queued before the report that asks the question.
 */
#include "GuiTestSupport.h"
#include "core/db/DbError.h"
#include "core/support/PlaceTags.h"
#include "core/support/TAbort.h"
#include "core/support/TCommonLogger.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TShell.h"
#include "gui/support/TfrmErrorrDialog.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// What the error dialog showed, and how it was left.
struct Seen {
    QString text;
    QString caption;
    bool critical = false;
    QString defaultButton;
};

// Shows the next error dialog's contents to the test and presses the named button.
std::shared_ptr<bool> PressOnErrorDialog(Seen& seen, const QString& buttonName) {
    // The callback runs later, inside the report call, so the name is copied while seen is held by
    // reference and has to outlive that call. The returned flag tells the test whether a dialog
    // came up at all; without that check an empty Seen would look like a wrong text.
    return GuiTest::WhenShown<TfrmErrorrDialog>([&seen, buttonName](TfrmErrorrDialog* dialog) {
        seen.text = dialog->Text();
        seen.caption = dialog->windowTitle();
        seen.critical = dialog->IsCritical();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->isDefault())
                seen.defaultButton = button->objectName();
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>(buttonName), Qt::LeftButton);
        // If the click leaves the dialog open, reject closes it; otherwise the report would not
        // return and the test would hang.
        if (dialog->isVisible())
            dialog->reject();
    });
}

class ErrorHandler : public ::testing::Test {
protected:
    // The handler keeps a pointer to the logger, so the logger is declared first and destroyed
    // last.
    TCommonLogger logger;
    TErrorHandler handler{&logger};
    TMessageBox::TestHook messages;
    TShell::TerminateHook terminate;
    TShell::UrlHook urls;
};

TEST_F(ErrorHandler, FatalReportWithoutAnErrorHasNoTypeLine) {
    Seen seen;
    auto shown = PressOnErrorDialog(seen, QStringLiteral("btnContinue"));
    messages.QueueAnswer(QMessageBox::No);
    // Called outside a catch block, so there is no current error and the text stops after two
    // lines.
    handler.ReportFatalError({PlaceTags::kLoadSettings});
    ASSERT_TRUE(*shown);
    EXPECT_EQ(seen.text, QStringLiteral("Фатальная ошибка {C9C0CFDA-84AD-4A66-8C7D-3834CBDF5858}\r\n"
                                        "Выполнение программы будет прекращено."));
    EXPECT_EQ(seen.caption, QStringLiteral("Фатальная ошибка"));
    EXPECT_TRUE(seen.critical);
    EXPECT_EQ(seen.defaultButton, QStringLiteral("btnCloseProgram"));
    // "Продолжить работу" on a critical report asks first; No goes on working.
    ASSERT_EQ(messages.Boxes().size(), 1);
    EXPECT_EQ(messages.Boxes()[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(messages.Boxes()[0].text, TfrmErrorrDialog::CriticalCloseQuestion());
    EXPECT_EQ(messages.Boxes()[0].icon, QMessageBox::Warning);
    // The hook still holds -1, which means that nothing asked for the process to end; the tests
    // that do close the program read 1 here.
    EXPECT_EQ(terminate.ExitCode(), -1);
}

TEST_F(ErrorHandler, FatalReportInsideACatchNamesTheErrorAndWhereItWasRaised) {
    Seen seen;
    auto shown = PressOnErrorDialog(seen, QStringLiteral("btnContinue"));
    messages.QueueAnswer(QMessageBox::Yes);  // close the program after all
    try {
        throw DbError(DbError::Kind::Busy, 5, QStringLiteral("database is locked"));
    } catch (...) {
        // Only the place tag is passed. The error's type and message come from the exception being
        // handled, so the call has to be made inside the catch block.
        handler.ReportFatalError({PlaceTags::kEditLoadRecord});
    }
    ASSERT_TRUE(*shown);
    const QStringList lines = seen.text.split(QStringLiteral("\r\n"));
    // Guards the indexes 0 to 4 read below.
    ASSERT_GE(lines.size(), 5) << seen.text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Фатальная ошибка {495C6014-A85E-478A-B7FF-40405BBE6F62}"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("База данных занята")));
    EXPECT_EQ(lines[2], QStringLiteral("Сообщение базы данных: database is locked"));
    EXPECT_EQ(lines[3], QStringLiteral("Выполнение программы будет прекращено."));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Исключение типа DbError, адрес 0x")))
        << lines[4].toStdString();
    EXPECT_TRUE(lines[4].contains(QStringLiteral("gui_tests"))) << lines[4].toStdString();
    EXPECT_EQ(terminate.ExitCode(), 1);
}

TEST_F(ErrorHandler, PlainReportAddsTheErrorMessageAndContinues) {
    Seen seen;
    auto shown = PressOnErrorDialog(seen, QStringLiteral("btnContinue"));
    // Carries the error out of the catch block, so the message can come only from the pointer
    // handed to ReportError.
    std::exception_ptr error;
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        error = std::current_exception();
    }
    handler.ReportError(QStringLiteral("Ошибка при удалении записи!\r\n") + PlaceTags::kReferenceDelete,
                        error);
    ASSERT_TRUE(*shown);
    EXPECT_EQ(seen.text,
              QStringLiteral("Ошибка при удалении записи!\r\n{479BF00D-42E6-4CBE-AAE8-D6F5791244EA}\r\n"
                             "Ошибка: disk full\r\n"));
    EXPECT_EQ(seen.caption, QStringLiteral("Произошла ошибка"));
    EXPECT_FALSE(seen.critical);
    EXPECT_EQ(seen.defaultButton, QStringLiteral("btnContinue"));
    EXPECT_TRUE(messages.Boxes().isEmpty());  // no question for a plain report
    EXPECT_EQ(terminate.ExitCode(), -1);
}

TEST_F(ErrorHandler, CloseProgramEndsTheProcessWithCodeOne) {
    Seen seen;
    auto shown = PressOnErrorDialog(seen, QStringLiteral("btnCloseProgram"));
    handler.ReportError(QStringLiteral("x"));
    ASSERT_TRUE(*shown);
    EXPECT_EQ(terminate.ExitCode(), 1);
    // Unlike "btnContinue" on a critical report, closing the program asks nothing first.
    EXPECT_TRUE(messages.Boxes().isEmpty());
}

TEST_F(ErrorHandler, LogOnlyShowsNothingAndTheSilentAbortIsIgnored) {
    // Nothing should appear. If a dialog does, it is closed at once and the flag makes the test
    // fail instead of hang.
    auto shown = GuiTest::WhenShown<TfrmErrorrDialog>([](TfrmErrorrDialog* d) { d->reject(); });
    handler.SetLogOnly(true);
    handler.ReportError(QStringLiteral("x"));
    handler.ReportFatalError({PlaceTags::kLoadSettings});
    // Log-only mode is switched off again, so that the silence in the next part is due to EAbort
    // alone. The same fatal report does show a dialog when no exception is being handled.
    handler.SetLogOnly(false);
    try {
        throw EAbort();
    } catch (...) {
        handler.HandleException();
        handler.ReportFatalError({PlaceTags::kLoadSettings});
    }
    // Lets the event loop run for a moment, so that a dialog opened late would still be noticed.
    QTest::qWait(30);
    EXPECT_FALSE(*shown);
}

// An object whose event handler fails, as a command would.
class Failing : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::out_of_range("index 7 out of range");
        return QObject::event(e);
    }
};

TEST_F(ErrorHandler, ErrorEscapingAnEventHandlerReachesTheHandler) {
    Seen seen;
    auto shown = PressOnErrorDialog(seen, QStringLiteral("btnContinue"));
    messages.QueueAnswer(QMessageBox::No);
    Failing failing;
    // The test never calls the handler itself: the exception leaves event() during delivery and
    // has to be caught on the way. The queue owns a posted event, which is why it is created with
    // new.
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&failing, QEvent::User);
    ASSERT_TRUE(*shown);
    EXPECT_TRUE(seen.text.startsWith(
        QStringLiteral("index 7 out of range\r\nВыполнение программы будет прекращено.")))
        << seen.text.toStdString();
    EXPECT_TRUE(seen.text.contains(QStringLiteral("Исключение типа std::out_of_range, адрес 0x")));
    EXPECT_EQ(seen.caption, QStringLiteral("Фатальная ошибка"));
}

TEST_F(ErrorHandler, DialogCopiesAndMailsItsText) {
    handler.SetSupportEMail(QStringLiteral("support@velunor.example"));
    const QString text = QStringLiteral("Первая строка\r\nВторая & #3 100%");
    // Shown with show() and not run as a modal dialog, so the test can press one button after
    // another and see that the dialog stays open.
    TfrmErrorrDialog dialog(text, QStringLiteral("Произошла ошибка"), false,
                            QStringLiteral("support@velunor.example"));
    dialog.show();
    // Equal limits mean that the user cannot resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    auto* memo = dialog.findChild<QPlainTextEdit*>(QStringLiteral("memText"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());

    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnCopyToClipboard")), Qt::LeftButton);
    // The clipboard gets plain \n where the text had \r\n.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Первая строка\nВторая & #3 100%"));
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnSendToDevelopers")), Qt::LeftButton);
    ASSERT_EQ(urls.Urls().size(), 1);
    // In the link a line break becomes %0A%0D, and "&", "#" and "%" are escaped because they would
    // cut the body short or be read as escapes. Cyrillic letters and spaces stay as they are, and
    // one more line break ends the body.
    EXPECT_EQ(urls.Urls()[0],
              QStringLiteral("mailto:support@velunor.example?subject=Velunor Lite 1.3:1.3.0.0:Error"
                             "&body=Первая строка%0A%0DВторая %26 %233 100%25%0A%0D"));
    EXPECT_TRUE(dialog.isVisible());
    // The subject is title, version and kind joined by colons; the true flag turns "Error" into
    // "Critical Error".
    EXPECT_EQ(TfrmErrorrDialog::MailLink(QStringLiteral("a@b"), QStringLiteral("T"),
                                         QStringLiteral("1.3.0.0"), true, QStringLiteral("x")),
              QStringLiteral("mailto:a@b?subject=T:1.3.0.0:Critical Error&body=x%0A%0D"));
}

TEST_F(ErrorHandler, MessageBoxesAreAnsweredAndLogged) {
    // The process id in the name keeps test runs at the same time from writing to one log file.
    logger.SetLogName(QStringLiteral("velunor-eh-") + QString::number(QCoreApplication::applicationPid()) +
                      QStringLiteral(".log"));
    logger.SetActive(true);
    messages.QueueAnswer(QMessageBox::No);
    EXPECT_EQ(handler.ShowMessageBox(QStringLiteral("Удалить?"), QStringLiteral("Подтверждение"),
                                     QMessageBox::Question, QMessageBox::Yes | QMessageBox::No),
              QMessageBox::No);
    // Read while the log is still open, so the entries must already have reached the file.
    const QString log = QString::fromUtf8(TestSupport::ReadAll(logger.LogFilePath()));
    logger.CloseLog();
    EXPECT_TRUE(log.contains(QStringLiteral("MBoxCap: Подтверждение")));
    EXPECT_TRUE(log.contains(QStringLiteral("MboxText: Удалить?")));
    EXPECT_TRUE(log.contains(QStringLiteral("MboxRez: %1").arg(int(QMessageBox::No))));
}

}  // namespace
