// The books of currencies, templates and users and their dialogs as the user sees them:
// every command of a tool bar and every caption fits. With VELUNOR_SHOTS_DIR set the
// windows are also saved there as pictures, to look at.
#include "FrameworkSamples.h"
#include "gui/operations/TfrmIncomingsRef.h"
#include "gui/references/TfrmCurrenciesRef.h"
#include "gui/references/TfrmCurrencyEdit.h"
#include "gui/references/TfrmUserEdit.h"
#include "gui/references/TfrmUsers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

namespace {

// Checks the books and their dialogs in shown windows: Look opens a book, measures it, then
// triggers one command and puts the dialog it opens through the same checks.
class ServiceScreens : public FrameworkFixture {
protected:
    // Every label and button shows its whole text, every tool bar command is in sight.
    static void ExpectNothingClipped(QWidget* window) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            // Hidden labels may not be laid out yet and wrapping ones may well be narrower than
            // their hint, so neither is measured.
            if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && !button->text().isEmpty()) {
                // A button is held to its minimum hint, not to the preferred width demanded of
                // labels.
                EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
            }
        }
        // A QToolBar narrower than its hint moves commands into an extension menu, so the width
        // alone tells whether they are in sight.
        for (QToolBar* bar : window->findChildren<QToolBar*>())
            EXPECT_GE(bar->width(), bar->sizeHint().width()) << window->objectName().toStdString();
    }

    static void Shot(QWidget* window, const QString& name) {
        const QString dir = qEnvironmentVariable("VELUNOR_SHOTS_DIR");
        if (!dir.isEmpty()) {
            // save() creates no directory: if the variable names a missing one, the test fails
            // here.
            EXPECT_TRUE(window->grab().save(dir + u'/' + name + QStringLiteral(".png")));
        }
    }

    template <typename Book>
    void Look(const QString& name, QAction* (*command)(Book&), std::function<void(QWidget*)> inDialog = {}) {
        TReferenceArgs args;
        Book book(args);
        book.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&book));
        // trigger() does nothing on a disabled action, so the rules run before the command is
        // used.
        book.Rules().Update();
        ExpectNothingClipped(&book);
        Shot(&book, name);
        if (!command)
            return;
        auto shown = GuiTest::WhenShown<TtplBasicEdit>([&](TtplBasicEdit* dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            // Runs before the picture is taken, because the dialog's object name becomes the file
            // name; the "-admin" rename below relies on this order.
            if (inDialog)
                inDialog(dialog);
            ExpectNothingClipped(dialog);
            Shot(dialog, dialog->objectName());
            dialog->done(QDialog::Rejected);
        });
        command(book)->trigger();
        // Stays false if the command opened no dialog, in which case none of the checks in the
        // hook ran.
        EXPECT_TRUE(*shown);
    }
};

}  // namespace

TEST_F(ServiceScreens, BooksAndDialogsShowAllTheyHold) {
    exec(QStringLiteral("INSERT INTO INCOMINGS_REFERENCE (USER_ID, CVALUE, ACCOUNT_ID, COMMENTS) "
                        "VALUES (1, 1234500000, :A, 'Зарплата за март')"),
         {{QStringLiteral("A"), account(QStringLiteral("Наличные"))}});
    Look<TfrmCurrenciesRef>(QStringLiteral("frmCurrenciesRef"), [](TfrmCurrenciesRef& b) { return b.aEdit; });
    Look<TfrmUsers>(QStringLiteral("frmUsers"), [](TfrmUsers& b) { return b.aInsert; });
    Look<TfrmUsers>(
        QStringLiteral("frmUsers-admin"), [](TfrmUsers& b) { return b.aEdit; },
        [](QWidget* d) { d->setObjectName(QStringLiteral("frmUserEdit-admin")); });
    Look<TfrmIncomingsRef>(QStringLiteral("frmIncomingsRef"), nullptr);

    // The status line of a running download.
    TReferenceArgs args;
    // Look has no step between showing and measuring, so this book is opened by hand.
    TfrmCurrenciesRef book(args);
    book.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&book));
    book.pStatus->show();
    book.lbStatus->setText(QStringLiteral("Заполнение таблицы... (USD)"));
    // Showing the panel only posts a layout request; without this the old widths would be
    // measured.
    QApplication::processEvents();
    ExpectNothingClipped(&book);
    Shot(&book, QStringLiteral("frmCurrenciesRef-download"));
}
