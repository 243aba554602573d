/*
 * Runs the sample edit dialogs through their life against a real database: opening, validating,
 * storing, cancelling, nesting, copying, ownership, placement and failures. Many tests first arm a
 * script with Drive and then call OpenEditDialog; the script types and clicks while the dialog is
 * open, and the flag Drive returns tells afterwards whether it ran. The others build a dialog
 * directly, call Initialize and show, and end it with done. Message boxes collect in boxes and
 * error reports in errors, so a test that goes through several rounds clears them in between. The
 * sample dialogs are steered and counted through static members, which outlive a single test.
 */
#include "FrameworkSamples.h"
#include "core/app/TVariables.h"
#include "core/db/DbError.h"
#include "core/support/PlaceTags.h"
#include "gui/references/TfrmArticlesRef.h"
#include "gui/support/TActionRules.h"
#include "gui/support/THelp.h"
#include "gui/templates/OpenEditDialog.h"
#include "gui/widgets/TLookupCombo.h"
#include "gui/widgets/TMoneyEdit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

// Requires the button to be usable first, because a mouse click sent to a hidden or disabled
// button would simply have no effect. The assertion returns from this helper only; the calling
// test goes on.
void Click(QPushButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// Picks an entry by its key as a user would. Items without data are skipped, since an invalid
// QVariant converts to 0 and would pass for key 0.
void Choose(TLookupCombo* combo, qint64 key) {
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).isValid() && combo->itemData(i).toLongLong() == key) {
            combo->setCurrentIndex(i);
            // Qt emits activated only for a choice made by the user, so setCurrentIndex alone
            // would not reach code that listens to that signal.
            emit combo->activated(i);
            return;
        }
    // Reached only when the loop found no match, because a match returns early.
    FAIL() << "no such key in the list";
}

class EditFramework : public FrameworkFixture {
protected:
    // The static switches and counters keep their values from one test to the next, so they are
    // reset for each new fixture object; the exact call counts expected below depend on it.
    EditFramework() {
        TfrmSampleTemplateEdit::failAfterSave = false;
        TfrmSampleTemplateEdit::afterSaveCalls = 0;
        TfrmSampleTemplateEdit::loadedCalls = 0;
        // MIN over no rows yields NULL, which toLongLong turns into 0, so a missing article would
        // show up as key 0 and not as -1.
        food = scalar(QStringLiteral("SELECT MIN(ID) FROM ARTICLES WHERE OP_TYPE = 2 AND UID IS NULL"))
                   .toLongLong();
        cash = account(QStringLiteral("Наличные"));
    }

    // Inserts a template straight into the table, past the dialog and its rules, so a test can
    // give the row an owner other than the logged-in user. Callers use the returned number as the
    // ID of the new row.
    qint64 sampleTemplate(qint64 owner, const QString& comment) {
        return exec(
            QStringLiteral(
                "INSERT INTO OUTCOMINGS_REFERENCE (USER_ID, ACCOUNT_ID, ARTICLE_ID, CVALUE, COMMENTS) "
                "VALUES (:U, :A, :R, 1250000, :C)"),
            {{QStringLiteral("U"), owner},
             {QStringLiteral("A"), cash},
             {QStringLiteral("R"), food},
             {QStringLiteral("C"), comment}});
    }

    qint64 food = -1;
    qint64 cash = -1;
};

}  // namespace

// A stored row opens for viewing with OK hidden, and only the first change turns it into editing.
// A read-only row looks the same at first, so the test also tries to change it.
TEST_F(EditFramework, CaptionAndOkFollowTheStateOfTheRow) {
    const qint64 id = contractor(QStringLiteral("Ромашка"));
    struct Case {
        const char* name;
        qint64 recordId;
        bool readOnly;
        QString caption;
        bool okShown;
    } cases[] = {
        {"new row", -1, false, QStringLiteral("Контрагент - добавление"), true},
        {"stored row", id, false, QStringLiteral("Контрагент - просмотр"), false},
        {"read-only row", id, true, QStringLiteral("Контрагент - просмотр"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEditDialogArgs args;
        args.recordId = c.recordId;
        args.readOnly = c.readOnly;
        TfrmSampleContractorEdit dialog(args);
        ASSERT_TRUE(dialog.Initialize());
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), c.caption);
        EXPECT_EQ(dialog.OkButton()->isVisible(), c.okShown);
        EXPECT_EQ(dialog.editTitle->isReadOnly(), c.readOnly);
        if (c.readOnly) {
            // Writes to the buffer directly, past the read-only line edit, so the refusal has to
            // come from the row buffer itself.
            EXPECT_THROW(dialog.qDocEdit().setValue(QStringLiteral("TITLE"), QStringLiteral("x")), DbError);
        } else if (c.recordId != -1) {
            // The first change of a stored row shows OK.
            dialog.editTitle->setFocus();
            QTest::keyClicks(dialog.editTitle, QStringLiteral("!"));
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Контрагент - редактирование"));
            EXPECT_TRUE(dialog.OkButton()->isVisible());
            EXPECT_TRUE(dialog.Modified());
        }
        // Ends each round without storing, so the exclamation mark typed into the stored row must
        // not reach the table; the query after the loop checks that.
        dialog.done(QDialog::Rejected);
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT TITLE FROM CONTRACTORS WHERE ID = %1").arg(id)).toString(),
              QStringLiteral("Ромашка"));
}

// Follows a new row from typing to its stored form. The key handed out through the last argument
// must be the ID under which the typed title and phone are found.
TEST_F(EditFramework, OkStoresANewRowAndReadsItBackByItsNewKey) {
    QString captionAfterStore;
    auto shown = Drive<TfrmSampleContractorEdit>([&](TfrmSampleContractorEdit* d) {
        QTest::keyClicks(d->editTitle, QStringLiteral("Lavka"));
        QTest::keyClicks(d->editPhone, QStringLiteral("123-45-67"));
        // The caption is caught from the signal because the dialog closes after a successful
        // store. Each state change overwrites the variable, so the last one is what gets compared.
        // Passing d as the context ends the connection together with the dialog.
        QObject::connect(&d->qDocEdit(), &TRowBuffer::stateChanged, d,
                         [&, d] { captionAfterStore = d->windowTitle(); });
        Click(d->OkButton());
    });
    qint64 stored = -1;
    ASSERT_TRUE(OpenEditDialog<TfrmSampleContractorEdit>(nullptr, -1, -1, false, QVariant(), &stored));
    ASSERT_TRUE(*shown);
    EXPECT_EQ(captionAfterStore, QStringLiteral("Контрагент - просмотр"));  // read back, browsing
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT ID FROM CONTRACTORS WHERE TITLE = 'Lavka' AND PHONE = '123-45-67'"))
            .toLongLong(),
        stored);
    // Depth 0 means that the transaction levels opened for the dialog have all been closed again.
    EXPECT_EQ(db().transactionDepth(), 0);
}

// Clicks OK three times on one new row: with no account, with an account but no article, and with
// both. Each refusal must leave the dialog usable for the next attempt.
TEST_F(EditFramework, ValidationNamesTheFirstEmptyRequiredFieldAndKeepsTheDialogOpen) {
    auto shown = Drive<TfrmSampleTemplateEdit>([&](TfrmSampleTemplateEdit* d) {
        // The preset account -1 counts as empty; only the first empty field is named.
        Click(d->OkButton());
        EXPECT_EQ(boxes.Texts(), (QStringList{QStringLiteral("Необходимо заполнить поле Счет."),
                                              QStringLiteral("Запись не сохранена!")}));
        // Guards the indexing below. Inside the script a failed assertion leaves only the lambda,
        // so the checks after OpenEditDialog still run.
        ASSERT_EQ(boxes.Boxes().size(), 2);
        EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes.Boxes()[1].icon, QMessageBox::Critical);
        EXPECT_TRUE(d->isVisible());
        boxes.Clear();
        Choose(d->editAccount, cash);
        Click(d->OkButton());
        EXPECT_EQ(boxes.Texts(), (QStringList{QStringLiteral("Необходимо заполнить поле Статья."),
                                              QStringLiteral("Запись не сохранена!")}));
        boxes.Clear();
        // Sets the article through the buffer and not through its editor; validation must accept a
        // field whichever way it was filled.
        d->qDocEdit().setValue(QStringLiteral("ARTICLE_ID"), food);
        Click(d->OkButton());
        EXPECT_TRUE(boxes.Texts().isEmpty());
    });
    ASSERT_TRUE(OpenEditDialog<TfrmSampleTemplateEdit>(nullptr, -1));
    ASSERT_TRUE(*shown);
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS_REFERENCE")), 1);
    // One call after three clicks on OK: the two refused attempts never got as far as the
    // after-save hook.
    EXPECT_EQ(TfrmSampleTemplateEdit::afterSaveCalls, 1);

    // A stored row names the emptied field only, and stays open.
    const qint64 id = contractor(QStringLiteral("Ромашка"));
    boxes.Clear();
    auto again = Drive<TfrmSampleContractorEdit>([&](TfrmSampleContractorEdit* d) {
        d->editTitle->selectAll();
        QTest::keyClick(d->editTitle, Qt::Key_Backspace);
        Click(d->OkButton());
        // Here the field warning comes alone, without the second box about the unsaved record that
        // the new row produced above.
        EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Необходимо заполнить поле Название.")});
        EXPECT_TRUE(d->isVisible());
    });
    EXPECT_FALSE(OpenEditDialog<TfrmSampleContractorEdit>(nullptr, id));
    EXPECT_EQ(scalar(QStringLiteral("SELECT TITLE FROM CONTRACTORS WHERE ID = %1").arg(id)).toString(),
              QStringLiteral("Ромашка"));
}

// Runs each way of closing against unchanged, new and changed rows. A new row asks even when
// nothing was typed, while closing by the window frame asks nothing even after a change.
TEST_F(EditFramework, CancelAsksOnlyWhileSomethingIsBeingChanged) {
    const QString question = QStringLiteral("Форма в режиме редактирования. Закрыть без сохранения?");
    const qint64 id = contractor(QStringLiteral("Ромашка"));
    enum class Close { CancelButton, EscKey, WindowFrame };
    struct Case {
        const char* name;
        qint64 recordId;
        bool change;
        Close how;
        // Replies queued for the question, in order. Their number also sets how many times the
        // script tries to close the dialog.
        QList<QMessageBox::StandardButton> answers;
        int questions;
    } cases[] = {
        {"unchanged stored row", id, false, Close::CancelButton, {}, 0},
        {"new row, nothing typed", -1, false, Close::CancelButton, {QMessageBox::Yes}, 1},
        {"changed row, No then Yes", id, true, Close::CancelButton, {QMessageBox::No, QMessageBox::Yes}, 2},
        {"changed row, Esc", id, true, Close::EscKey, {QMessageBox::Yes}, 1},
        {"changed row, window frame", id, true, Close::WindowFrame, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        for (auto answer : c.answers)
            boxes.QueueAnswer(answer);
        // Three states: -1 means that no refusal took place in this round, otherwise 0 or 1
        // records whether the dialog was still visible after the answer No.
        int stillOpenAfterNo = -1;
        auto shown = Drive<TfrmSampleContractorEdit>([&](TfrmSampleContractorEdit* d) {
            if (c.change)
                QTest::keyClicks(d->editTitle, QStringLiteral("xyz"));
            // At least one attempt is made even with no answers queued. For No then Yes the limit
            // is two: the first attempt leaves the dialog open, the second closes it. The
            // visibility check stops the loop before it touches a closed dialog.
            for (int attempt = 0; attempt < std::max(1, int(c.answers.size())) && d->isVisible(); ++attempt) {
                if (c.how == Close::CancelButton)
                    Click(d->CancelButton());
                else if (c.how == Close::EscKey)
                    QTest::keyClick(d->editTitle, Qt::Key_Escape);
                else
                    d->close();
                // On an empty list value(0) gives a default value, which is NoButton and not No,
                // so rounds without answers leave the marker at -1.
                if (attempt == 0 && c.answers.value(0) == QMessageBox::No)
                    stillOpenAfterNo = d->isVisible();
            }
            EXPECT_FALSE(d->isVisible());
        });
        EXPECT_FALSE(OpenEditDialog<TfrmSampleContractorEdit>(nullptr, c.recordId));
        ASSERT_TRUE(*shown);
        // Counts this question alone, so an unexpected second prompt fails the round as surely as
        // a missing one.
        EXPECT_EQ(boxes.Texts().count(question), c.questions);
        if (stillOpenAfterNo != -1) {
            EXPECT_EQ(stillOpenAfterNo, 1);
        }
    }
    // Still only the row inserted at the start: the round with a new row stored nothing.
    EXPECT_EQ(count(QStringLiteral("CONTRACTORS")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT TITLE FROM CONTRACTORS WHERE ID = %1").arg(id)).toString(),
              QStringLiteral("Ромашка"));
}

// The script is empty because only its flag matters: it must stay false, which shows that the
// dialog never appeared. The user gets one critical box instead.
TEST_F(EditFramework, AMissingRowIsReportedAndTheDialogIsNotShown) {
    auto shown = Drive<TfrmSampleContractorEdit>([](TfrmSampleContractorEdit*) {});
    EXPECT_FALSE(OpenEditDialog<TfrmSampleContractorEdit>(nullptr, 987654));
    EXPECT_FALSE(*shown);
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Указанная запись не существует"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(db().transactionDepth(), 0);
}

// The inner dialog stores its row inside the transaction of the outer one, so the row is visible
// at once but lasts only if the outer dialog is confirmed too.
TEST_F(EditFramework, ADialogOpenedFromAnotherIsKeptOnlyWithTheOuterOne) {
    const qint64 stored = sampleTemplate(1, QStringLiteral("до"));
    // The cancelled round has to come first: it expects the original comment in the stored row,
    // which the confirmed round then replaces for good.
    for (bool keepOuter : {false, true}) {
        SCOPED_TRACE(keepOuter ? "outer OK" : "outer cancelled");
        boxes.Clear();
        // A separate title for each round keeps the counts apart, so a row left by one round
        // cannot satisfy the check of the other.
        const QString name = keepOuter ? QStringLiteral("Inner-kept") : QStringLiteral("Inner-dropped");
        auto outer = Drive<TfrmSampleTemplateEdit>([&](TfrmSampleTemplateEdit* d) {
            // This change puts the outer row into editing, which is why cancelling below asks a
            // question and needs a queued answer.
            d->editComment->setPlainText(QStringLiteral("после"));
            auto inner = Drive<TfrmSampleContractorEdit>([&](TfrmSampleContractorEdit* c) {
                QTest::keyClicks(c->editTitle, name);
                Click(c->OkButton());
            });
            EXPECT_TRUE(OpenEditDialog<TfrmSampleContractorEdit>(d, -1));
            EXPECT_TRUE(*inner);
            EXPECT_EQ(count(QStringLiteral("CONTRACTORS"), QStringLiteral("TITLE = '%1'").arg(name)), 1);
            // The inner dialog has closed its own level, and the one that remains belongs to the
            // outer dialog. At depth 0 the inner row would already be permanent and could not be
            // undone by Cancel.
            EXPECT_EQ(db().transactionDepth(), 1);
            if (keepOuter) {
                Click(d->OkButton());
            } else {
                boxes.QueueAnswer(QMessageBox::Yes);
                Click(d->CancelButton());
            }
        });
        EXPECT_EQ(OpenEditDialog<TfrmSampleTemplateEdit>(nullptr, stored), keepOuter);
        ASSERT_TRUE(*outer);
        EXPECT_EQ(count(QStringLiteral("CONTRACTORS"), QStringLiteral("TITLE = '%1'").arg(name)),
                  keepOuter ? 1 : 0);
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT COMMENTS FROM OUTCOMINGS_REFERENCE WHERE ID = %1").arg(stored))
                .toString(),
            keepOuter ? QStringLiteral("после") : QStringLiteral("до"));
        EXPECT_EQ(db().transactionDepth(), 0);
    }
}

// Confirms a choice in the reference book and then cancels the dialog that opened it. The category
// added in the book must vanish as well, although the book itself was closed with OK.
TEST_F(EditFramework, ChangesMadeInAPickedReferenceBookGoWithTheCancelledDialog) {
    boxes.QueueAnswer(QMessageBox::Yes);  // the cancel question at the end
    qint64 created = -1;
    auto outer = Drive<TfrmSampleTemplateEdit>([&](TfrmSampleTemplateEdit* d) {
        // Armed before the button is pressed, because the click returns only after the book has
        // been closed.
        auto picker = Drive<TfrmArticlesRef>([&](TfrmArticlesRef* book) {
            EXPECT_TRUE(book->SelectMode());
            created = AddCategoryInPlace(book, QStringLiteral("Kofe"));
            Click(book->OkButton());
        });
        d->btnArticle->click();
        ASSERT_TRUE(*picker);
        EXPECT_EQ(d->qDocEdit().value(QStringLiteral("ARTICLE_ID")).toLongLong(), created);
        EXPECT_EQ(d->editArticle->text(), QStringLiteral("Kofe"));
        Click(d->CancelButton());
    });
    EXPECT_FALSE(OpenEditDialog<TfrmSampleTemplateEdit>(nullptr, -1));
    ASSERT_TRUE(*outer);
    // Proves that the category really was added; without this check the zero count below would
    // also hold if nothing had ever been created.
    EXPECT_GT(created, 0);
    EXPECT_EQ(count(QStringLiteral("ARTICLES"), QStringLiteral("TITLE = 'Kofe'")), 0);
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS_REFERENCE")), 0);
}

// Lets the hook fail after the row has been written, then repeats OK on the same dialog with the
// hook working. The first attempt must leave no trace in either table, and the second must need no
// retyping.
TEST_F(EditFramework, AStoreThatFailsKeepsNothingOfItAndTheDialogOpenWithTheTypedValues) {
    TfrmSampleTemplateEdit::failAfterSave = true;
    auto shown = Drive<TfrmSampleTemplateEdit>([&](TfrmSampleTemplateEdit* d) {
        Choose(d->editAccount, cash);
        d->qDocEdit().setValue(QStringLiteral("ARTICLE_ID"), food);
        d->editComment->setPlainText(QStringLiteral("typed"));
        Click(d->OkButton());
        // Runs events still waiting in the queue, so that a close posted by the click would take
        // effect before visibility is checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(d->isVisible());
        // The buffer must be back in Insert without a key; otherwise the next OK would try to
        // update a row that was rolled back.
        EXPECT_EQ(d->qDocEdit().state(), TRowBuffer::State::Insert);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Шаблон расхода - добавление"));
        EXPECT_EQ(d->qDocEdit().value(QStringLiteral("COMMENTS")).toString(), QStringLiteral("typed"));
        EXPECT_FALSE(d->qDocEdit().key().isValid());
        EXPECT_EQ(count(QStringLiteral("OUTCOMINGS_REFERENCE")), 0);
        EXPECT_EQ(count(QStringLiteral("ACCOUNTS"), QStringLiteral("COMMENTS = 'touched'")), 0);
        // Once the hook succeeds the same row is stored.
        TfrmSampleTemplateEdit::failAfterSave = false;
        Click(d->OkButton());
    });
    ASSERT_TRUE(OpenEditDialog<TfrmSampleTemplateEdit>(nullptr, -1));
    ASSERT_TRUE(*shown);
    // Only the failed attempt is reported; the later success adds no second entry.
    ASSERT_EQ(errors.Texts().size(), 1);
    EXPECT_TRUE(errors.Texts()[0].startsWith(PlaceTags::kEditStore));
    EXPECT_TRUE(errors.Texts()[0].contains(QStringLiteral("Проводка не удалась.")));
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS_REFERENCE"), QStringLiteral("COMMENTS = 'typed'")), 1);
    EXPECT_EQ(count(QStringLiteral("ACCOUNTS"), QStringLiteral("COMMENTS = 'touched'")), 1);
    // Counts both attempts, the failing one included, so the hook ran again on the second OK.
    EXPECT_EQ(TfrmSampleTemplateEdit::afterSaveCalls, 2);
    errors.Clear();
}

// The source belongs to user 2 while user 1 is logged in, so a copied owner would show up as 2.
// With a missing source the dialog still opens, holding the preset account -1 and an empty
// comment.
TEST_F(EditFramework, ACopyTakesTheSourceRowButTheOwnerIsTheUserWhoCopies) {
    const qint64 source = sampleTemplate(2, QStringLiteral("образец"));
    struct Case {
        const char* name;
        qint64 copySource;
        QVariant account;
        QString comment;
    } cases[] = {
        {"existing source", source, cash, QStringLiteral("образец")},
        {"source gone: defaults only", 987654, qlonglong(-1), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEditDialogArgs args;
        // The record ID keeps its default, so the dialog starts a new row that is merely filled
        // from the source; the checks on Insert and on the missing key rely on that.
        args.copySourceId = c.copySource;
        TfrmSampleTemplateEdit dialog(args);
        ASSERT_TRUE(dialog.Initialize());
        dialog.show();
        EXPECT_EQ(dialog.qDocEdit().state(), TRowBuffer::State::Insert);
        EXPECT_FALSE(dialog.qDocEdit().key().isValid());
        EXPECT_EQ(dialog.qDocEdit().value(QStringLiteral("ACCOUNT_ID")).toLongLong(), c.account.toLongLong());
        EXPECT_EQ(dialog.qDocEdit().value(QStringLiteral("COMMENTS")).toString(), c.comment);
        EXPECT_EQ(dialog.qDocEdit().value(QStringLiteral("USER_ID")).toLongLong(), 1);
        EXPECT_EQ(dialog.editUser()->currentText(), QStringLiteral("Админ"));
        dialog.done(QDialog::Rejected);
    }
    // A source that no longer exists is not treated as an error.
    EXPECT_TRUE(errors.Texts().isEmpty());
}

// The row belongs to user 2, who is also the plain user of the second round. Owning a row is
// therefore not enough to pass it on.
TEST_F(EditFramework, OnlyAnAdministratorMayGiveARowAnotherOwner) {
    const qint64 id = sampleTemplate(2, QStringLiteral("чужой"));
    for (bool admin : {true, false}) {
        SCOPED_TRACE(admin ? "administrator" : "user");
        // Has to come before the dialog is built, so that it opens under the rights of this round.
        Login(admin ? 1 : 2, admin);
        TEditDialogArgs args;
        args.recordId = id;
        TfrmSampleTemplateEdit dialog(args);
        ASSERT_TRUE(dialog.Initialize());
        dialog.show();
        EXPECT_EQ(dialog.pcPages()->count(), 2);
        EXPECT_EQ(dialog.pcPages()->tabText(0), QStringLiteral("Данные"));
        EXPECT_EQ(dialog.pcPages()->tabText(1), QStringLiteral("Права"));
        EXPECT_EQ(dialog.editUser()->currentText(), QStringLiteral("Петя"));
        EXPECT_EQ(dialog.editUser()->isEnabled(), admin);
        // The counter is not reset between rounds, so it stands at 1 after the administrator and
        // at 2 after the user: one call per opened dialog.
        EXPECT_EQ(TfrmSampleTemplateEdit::loadedCalls, admin ? 1 : 2);
        dialog.done(QDialog::Rejected);
    }
}

// Both keys are sent to the line edit and not to the dialog, so they must work while a field has
// the focus.
TEST_F(EditFramework, EnterStoresAndF1AsksForHelp) {
    THelpRequests help;
    auto shown = Drive<TfrmSampleContractorEdit>([&](TfrmSampleContractorEdit* d) {
        QTest::keyClick(d->editTitle, Qt::Key_F1);
        EXPECT_EQ(help.Pages(),
                  QStringList{QStringLiteral("index.html")});  // no topic of its own: the contents
        QTest::keyClicks(d->editTitle, QStringLiteral("Enter"));
        // No button is clicked here; Return alone has to store the row and close the dialog with
        // success.
        QTest::keyClick(d->editTitle, Qt::Key_Return);
    });
    EXPECT_TRUE(OpenEditDialog<TfrmSampleContractorEdit>(nullptr, -1));
    ASSERT_TRUE(*shown);
    EXPECT_EQ(count(QStringLiteral("CONTRACTORS"), QStringLiteral("TITLE = 'Enter'")), 1);
}

// Places one dialog, destroys it at the end of its block and expects a second object of the same
// class to come up in the same spot.
TEST_F(EditFramework, EachDialogClassRemembersWhereItWas) {
    const QRect placed(140, 90, 520, 330);
    QPoint corner;
    {
        TEditDialogArgs args;
        TfrmSampleContractorEdit dialog(args);
        ASSERT_TRUE(dialog.Initialize());
        dialog.show();
        dialog.setGeometry(placed);
        // setGeometry works without the window frame, so the frame corner is read back here and
        // later compared with the same measure of the second dialog.
        corner = dialog.frameGeometry().topLeft();
        dialog.done(QDialog::Rejected);
    }
    TEditDialogArgs args;
    TfrmSampleContractorEdit again(args);
    ASSERT_TRUE(again.Initialize());
    again.show();
    EXPECT_EQ(again.size(), placed.size());
    EXPECT_EQ(again.frameGeometry().topLeft(), corner);
    TfrmSampleTemplateEdit other(args);
    ASSERT_TRUE(other.Initialize());
    other.show();
    EXPECT_NE(other.size(), placed.size());  // another class keeps its own placement
    again.done(QDialog::Rejected);
    other.done(QDialog::Rejected);
}

namespace {

// The contractor dialog, failing at a chosen place.
class TfrmFailingEdit : public TfrmSampleContractorEdit {
public:
    enum class Where { Nowhere, LoadingTheRow, StartingARow, AfterTheBufferOpened };
    // OpenEditDialog constructs the dialog itself and leaves no chance to configure the object, so
    // the failing place is chosen through a static member before the call.
    static inline Where where = Where::Nowhere;
    using TfrmSampleContractorEdit::TfrmSampleContractorEdit;

protected:
    void ExistingRecordLoaded() override { Fail(Where::LoadingTheRow); }
    // The base version runs first, so the failure strikes a row that already has its defaults.
    void InitNewRecord() override {
        TfrmSampleContractorEdit::InitNewRecord();
        Fail(Where::StartingARow);
    }
    void KeyLoaded() override { Fail(Where::AfterTheBufferOpened); }

private:
    // Throws only when the chosen place is the one calling. Nowhere is never passed in, so that
    // setting turns the failures off. The last text is the one the test looks for in the report.
    static void Fail(Where at) {
        if (where == at)
            throw DbError(DbError::Kind::Engine, 0, QStringLiteral("disk I/O error"),
                          QStringLiteral("Ошибка чтения."));
    }
};

}  // namespace

// Breaks the opening at three points and expects one report each, starting with the tag of that
// place. The first two failures keep the dialog from appearing; the third happens late enough for
// the loaded row to be shown.
TEST_F(EditFramework, FailuresAreReportedWithTheirPlaces) {
    const qint64 id = contractor(QStringLiteral("Ромашка"));
    using W = TfrmFailingEdit::Where;
    struct Case {
        const char* name;
        W where;
        qint64 recordId;
        QString tag;
        bool shown;  // what survives: the loaded row is still shown
    } cases[] = {
        {"loading the row", W::LoadingTheRow, id, PlaceTags::kEditLoadRecord, false},
        {"starting a new row", W::StartingARow, -1, PlaceTags::kEditNewRecord, false},
        {"after the buffer opened", W::AfterTheBufferOpened, id, PlaceTags::kEditBufferOpened, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.Clear();
        TfrmFailingEdit::where = c.where;
        // Armed for the base class, which also covers the derived dialog opened below. Where the
        // dialog never appears the script does not run and the flag stays false.
        auto shown =
            Drive<TfrmSampleContractorEdit>([](TfrmSampleContractorEdit* d) { d->CancelButton()->click(); });
        EXPECT_FALSE(OpenEditDialog<TfrmFailingEdit>(nullptr, c.recordId));
        EXPECT_EQ(*shown, c.shown);
        ASSERT_EQ(errors.Texts().size(), 1);
        EXPECT_TRUE(errors.Texts()[0].startsWith(QStringLiteral("Фатальная ошибка ") + c.tag))
            << errors.Texts()[0].toStdString();
        EXPECT_TRUE(errors.Texts()[0].contains(QStringLiteral("Ошибка чтения.")));
        // A failed opening must also give back the transaction it started.
        EXPECT_EQ(db().transactionDepth(), 0);
    }
    // The static choice would otherwise carry over to later users of this class.
    TfrmFailingEdit::where = TfrmFailingEdit::Where::Nowhere;
    errors.Clear();
}
