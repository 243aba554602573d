/*
 * Drives the statement import wizard through its own fields and buttons against an open household
 * database, then checks both what the pages show and what reached the database. The fixture looks
 * up an account and a category, writes statement files into the sandbox and counts operations, so
 * a test can compare the count before and after. The CSV test runs the wizard twice over one file,
 * and the second run relies on the mapping named and the line imported by the first. The QIF test
 * checks that a bad file does not get past the file page.
 */
#include "GuiTestSupport.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/statements/TImportMappings.h"
#include "core/support/Windows1251.h"
#include "gui/statements/TImportPreviewModel.h"
#include "gui/statements/TfrmImportStatement.h"
#include "gui/support/TMessageBox.h"
#include "gui/widgets/TLookupCombo.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ImportWizard : public GuiTest::OpenHousehold {
protected:
    void SetUp() override {
        OpenHousehold::SetUp();
        DbConnection& c = dm->Connection();
        account = c.scalar(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS WHERE CURRENCY_ID = 1")).toLongLong();
        food =
            c.scalar(QStringLiteral("SELECT ID FROM ARTICLES WHERE TITLE = 'Продукты питания'")).toLongLong();
        // MIN over no accounts is NULL, which toLongLong turns into 0, so a value above 0 proves
        // that the sample data has what the tests need.
        ASSERT_GT(account, 0);
        ASSERT_GT(food, 0);
    }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = sandbox.path(name);
        TestSupport::WriteAll(path, bytes);
        return path;
    }

    // A function that returns a value cannot use ASSERT, so a wrong name is recorded as a failure
    // and null comes back, which click checks before it uses the button.
    template <typename T>
    T* child(QWidget& w, const char* name) {
        T* found = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    // Accepts only a button that a user could press. A failed ASSERT leaves this helper and not
    // the test, so the test has to confirm the effect of the step itself.
    void click(QWidget& w, const char* button) {
        QPushButton* b = child<QPushButton>(w, button);
        ASSERT_TRUE(b && b->isVisible() && b->isEnabled()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Adds up both tables, so a line that lands in either one changes the number.
    qint64 operations() {
        return dm->Connection()
            .scalar(
                QStringLiteral("SELECT (SELECT COUNT(*) FROM INCOMINGS) + (SELECT COUNT(*) FROM OUTCOMINGS)"))
            .toLongLong();
    }

    qint64 account = -1, food = -1;
};

}  // namespace

TEST_F(ImportWizard, ACsvStatementGoesInOnceWithTheCategoryTheUserChose) {
    // One line spends and the other receives, with a space between thousands and a decimal comma.
    // The test does not tell the wizard the encoding; it only checks the one chosen on the mapping
    // page.
    const QString csv =
        write(QStringLiteral("bank.csv"),
              *Windows1251::Encode(QStringLiteral("Дата операции;Описание;Приход;Расход\r\n"
                                                  "05.01.2026;Неизвестный магазин;;\"1 234,56\"\r\n"
                                                  "06.01.2026;Неизвестный доход;\"500,00\";\r\n")));
    const qint64 before = operations();
    {
        TfrmImportStatement wizard(*dm);
        wizard.show();
        GuiTest::TypeText(child<QLineEdit>(wizard, "editFile"), csv);
        wizard.SetAccount(account);
        click(wizard, "btnNext");
        ASSERT_EQ(wizard.CurrentPage(), TfrmImportStatement::PageMapping);
        EXPECT_EQ(child<QComboBox>(wizard, "cbEncoding")->currentText(), QStringLiteral("Windows-1251"));
        // With that entry at index 0 the file's columns count from 1: "Приход" is the third and
        // "Расход" the fourth.
        EXPECT_EQ(child<QComboBox>(wizard, "cbDebit")->currentIndex(), 4);  // "(нет)" first
        EXPECT_EQ(child<QComboBox>(wizard, "cbCredit")->currentIndex(), 3);
        GuiTest::TypeText(child<QLineEdit>(wizard, "editMappingName"), QStringLiteral("Мой банк"));
        click(wizard, "btnNext");
        ASSERT_EQ(wizard.CurrentPage(), TfrmImportStatement::PagePreview);

        TImportPreviewModel* model = wizard.PreviewModel();
        // Attached before the rows change, so that a breach of the model contract during the edits
        // below stops the run at once.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        ASSERT_EQ(model->rowCount(), 2);
        // The household knows neither text: the lines wait for a category.
        EXPECT_EQ(model->Row(0).Status, TImportStatus::Refused);
        EXPECT_FALSE(model->Row(0).Ticked);
        EXPECT_FALSE(
            model->setData(model->index(0, TImportPreviewModel::Tick), Qt::Checked, Qt::CheckStateRole));

        // The category is chosen in the grid's drop-down.
        QTableView* grid = child<QTableView>(wizard, "gridPreview");
        grid->edit(model->index(0, TImportPreviewModel::Article));
        auto* editor = grid->findChild<TLookupCombo*>(QStringLiteral("cbRowArticle"));
        ASSERT_TRUE(editor);
        // The category's place in the list is not known, so it is searched for by key. It must be
        // above 0 because the editor is then set one entry higher and a key press moves it down:
        // QComboBox emits activated for the key, but not for setCurrentIndex.
        int wanted = -1;
        for (int i = 0; i < editor->count() && wanted < 0; ++i) {
            editor->setCurrentIndex(i);
            if (editor->currentKey() == QVariant(food))
                wanted = i;
        }
        ASSERT_GT(wanted, 0);
        editor->setCurrentIndex(wanted - 1);
        QTest::keyClick(editor, Qt::Key_Down);  // the user picks it from the list
        EXPECT_EQ(model->Row(0).ArticleId, food);
        EXPECT_EQ(model->Row(0).Status, TImportStatus::New);
        EXPECT_TRUE(model->Row(0).Ticked);
        EXPECT_EQ(model->data(model->index(0, TImportPreviewModel::Article)).toString(),
                  QStringLiteral("Продукты питания"));

        click(wizard, "btnImport");
        ASSERT_EQ(wizard.CurrentPage(), TfrmImportStatement::PageSummary);
        EXPECT_EQ(wizard.Summary().added, 1);
        EXPECT_EQ(wizard.Summary().refused, 1);
        const QString summary = child<QPlainTextEdit>(wizard, "memoSummary")->toPlainText();
        EXPECT_TRUE(summary.contains(QStringLiteral("Добавлено операций: 1"))) << summary.toStdString();
        EXPECT_TRUE(summary.contains(QStringLiteral("Строка 3: не определена статья")))
            << summary.toStdString();
        click(wizard, "btnClose");
    }
    EXPECT_EQ(operations(), before + 1);
    EXPECT_EQ(InvariantCheck::Run(dm->Connection()), QStringList());

    // The second time the mapping is chosen by the header, and the line is a duplicate.
    TfrmImportStatement again(*dm);
    again.show();
    GuiTest::TypeText(child<QLineEdit>(again, "editFile"), csv);
    again.SetAccount(account);
    click(again, "btnNext");
    EXPECT_EQ(child<QLineEdit>(again, "editMappingName")->text(), QStringLiteral("Мой банк"));
    click(again, "btnNext");
    ASSERT_EQ(again.CurrentPage(), TfrmImportStatement::PagePreview);
    // A duplicate starts unticked, so pressing the import button with it in the list adds nothing
    // and the count stays at before + 1.
    EXPECT_EQ(again.PreviewModel()->Row(0).Status, TImportStatus::Duplicate);
    EXPECT_EQ(again.PreviewModel()->Row(0).ArticleId, food);  // learned from the imported line
    EXPECT_FALSE(again.PreviewModel()->Row(0).Ticked);
    click(again, "btnImport");
    EXPECT_EQ(again.Summary().added, 0);
    EXPECT_EQ(operations(), before + 1);
}

TEST_F(ImportWizard, AMalformedQifIsRefusedWithItsLineAndTheWizardStays) {
    const QString qif =
        write(QStringLiteral("bank.qif"), "!Type:Bank\nD01/15/2026\nT-1.00\n^\nD02/30/2026\nT1\n^\n");
    TMessageBox::TestHook hook;
    TfrmImportStatement wizard(*dm);
    wizard.show();
    GuiTest::TypeText(child<QLineEdit>(wizard, "editFile"), qif);
    wizard.SetAccount(account);
    const qint64 before = operations();
    click(wizard, "btnNext");
    EXPECT_EQ(wizard.CurrentPage(), TfrmImportStatement::PageFile);
    ASSERT_EQ(hook.Boxes().size(), 1);
    EXPECT_TRUE(hook.Boxes().first().text.contains(QStringLiteral("Строка 5")))
        << hook.Boxes().first().text.toStdString();
    EXPECT_EQ(operations(), before);
}
