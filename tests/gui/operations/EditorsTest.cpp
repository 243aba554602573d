/*
 * Tests the input widgets and their binding to a row buffer with real focus changes, key presses
 * and mouse clicks. The editors sit in a Form, which supplies a second control so that they can
 * gain and lose the focus, the moment at which the money editor switches between its two text
 * forms. The binder tests create a small database, bind the widgets before opening row 1 and then
 * check both directions, from widget to field and from field to widget.
 */
#include "DbConnection.h"
#include "TestSupport.h"
#include "operations/TDateEdit.h"
#include "operations/TFieldBinder.h"
#include "operations/TLookupCombo.h"
#include "operations/TMoneyEdit.h"
#include "operations/TfrmCalculator.h"
#include "TRowBuffer.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window holding the editor under test and a second control to move the focus to.
struct Form {
    QWidget window;
    // Declared after the window and so destroyed before it, which takes it out of the window's
    // children. In the reverse order the window would try to delete a member it does not own.
    QLineEdit other;
    explicit Form(QWidget* editor) {
        auto* layout = new QVBoxLayout(&window);
        // The layout makes the editor a child of the window, which deletes it; that is why the
        // tests create editors with new and never delete them.
        layout->addWidget(editor);
        layout->addWidget(&other);
        window.show();
        window.activateWindow();
        // Focus events reach a widget only in an active window, so nothing below would work before
        // this.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        other.setFocus();
    }
    // Takes the focus away as the Tab key would, which makes an editor commit or reject its text,
    // and lets pending events finish.
    void leave() {
        other.setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
};

// Sets the process-wide default locale, on which the decimal comma and the group separator depend,
// and puts the C locale back so that other tests are not affected.
class RussianLocale : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// The result of parse is dereferenced unchecked, so the text must be a valid amount, written with
// a decimal point whatever the locale.
Money M(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

}  // namespace

using MoneyEditTest = RussianLocale;

TEST_F(MoneyEditTest, ShowsTheDisplayFormAndTakesTypedAmounts) {
    auto* edit = new TMoneyEdit;
    Form form(edit);
    QSignalSpy edited(edit, &TMoneyEdit::valueEdited);
    // Taken from the locale because the Russian separator is not an ordinary space and a typed one
    // would not match.
    const QString group = QLocale().groupSeparator();

    edit->setSuffix(QStringLiteral("руб."));
    edit->setValue(M("1234.5"));
    EXPECT_EQ(edit->text(), QStringLiteral("1") + group + QStringLiteral("234,50 руб."));

    edit->setFocus(Qt::TabFocusReason);
    // On entry the suffix and the grouping disappear, leaving plain text to edit: 1 234,50 руб.
    // becomes 1234,50.
    EXPECT_EQ(edit->text(), QStringLiteral("1234,50"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("99,125"));
    form.leave();
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edit->value(), M("99.125"));
    EXPECT_EQ(edit->text(), QStringLiteral("99,13 руб."));  // shown with two decimals, kept exact

    // A zero is emptied on entry and stays zero when nothing is typed.
    edit->setValue(Money());
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(edit->text().isEmpty());
    form.leave();
    // Still the one signal from the typed amount: neither setValue nor passing through the field
    // unchanged counts as an edit.
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(edit->value(), Money());

    // What is not a number is refused and the amount comes back.
    edit->setValue(M("5"));
    edit->setFocus(Qt::TabFocusReason);
    edit->setText(QStringLiteral("1,2,3.4.5"));
    form.leave();
    EXPECT_EQ(edit->value(), M("5"));
    EXPECT_EQ(edited.count(), 1);
}

// Deleting the whole text must give an invalid date that is also reported, since the signal
// carries the new value.
TEST(DateEditTest, CanBeEmptied) {
    auto* edit = new TDateEdit;
    Form form(edit);
    QSignalSpy edited(edit, &TDateEdit::dateEdited);
    edit->setNullableDate(QDate(2026, 12, 16));
    EXPECT_EQ(edited.count(), 0);  // set by the program, not edited
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_FALSE(edit->nullableDate().isValid());
    ASSERT_EQ(edited.count(), 1);
    EXPECT_FALSE(edited.first().first().toDate().isValid());
}

// Each case starts from 7.5. The first clears it and presses OK straight after 12 × 3, so OK has
// to finish the pending multiplication to return 36. Cancel returns no value at all, whatever was
// typed.
TEST(CalculatorTest, ReturnsTheResultOfTheKeypad) {
    struct Case {
        std::vector<const char*> buttons;
        bool ok;
        std::optional<double> expected;
    } cases[] = {
        {{"btnClear", "btn1", "btn2", "btnMultiply", "btn3", "btnOk"}, true, 36.0},
        {{"btnBack", "btnPlus", "btn1", "btnEquals", "btnOk"}, true, 8.0},  // 7,5 -> 7, +1
        {{"btn9", "btnCancel"}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<double> result;
        // Calculate blocks until the dialog closes, so the clicks are queued beforehand and run
        // inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfrmCalculator*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Калькулятор"));
            for (const char* name : c.buttons)
                QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
        });
        result = TfrmCalculator::Calculate(nullptr, 7.5);
        EXPECT_EQ(result.has_value(), c.ok);
        if (c.expected) {
            EXPECT_DOUBLE_EQ(result.value_or(-1), *c.expected);
        }
    }
}

TEST(FieldBinderTest, EditorsAndTheRowBufferFollowEachOther) {
    TestSupport::Sandbox sandbox;
    DbConnection db;
    db.open(sandbox.path("b.vdb"), "pw", DbConnection::OpenMode::Create);
    db.execute("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, TITLE TEXT, KIND INTEGER, PRICE MONEY)");
    db.execute("CREATE TABLE K (ID INTEGER PRIMARY KEY, NAME TEXT)");
    db.execute("INSERT INTO K VALUES (1, 'один'), (2, 'два')");
    // The first row of an AUTOINCREMENT table gets ID 1, the key opened below.
    db.execute("INSERT INTO T (TITLE, KIND, PRICE) VALUES ('хлеб', 1, 500000)");

    TRowBuffer buffer(db, "T");
    auto* page = new QWidget;
    auto* title = new QLineEdit(page);
    auto* kind = new TLookupCombo(page);
    auto* price = new TMoneyEdit(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addWidget(kind);
    layout->addWidget(price);
    kind->setQuery(&db, "SELECT ID, NAME FROM K ORDER BY ID");
    // The list is filled before the buffer opens, so that the key in KIND already has an entry to
    // show.
    kind->reload();
    TFieldBinder binder(buffer);
    binder.bindText(title, "TITLE");
    binder.bindLookup(kind, "KIND");
    binder.bindMoney(price, "PRICE");
    Form form(page);

    ASSERT_TRUE(buffer.open(1));
    EXPECT_EQ(title->text(), "хлеб");
    EXPECT_EQ(kind->currentText(), "один");
    title->setFocus();
    // The typed characters are appended to the loaded text and reach the buffer at once, without
    // leaving the field; the first one moves the row into Edit.
    QTest::keyClicks(title, " 2");
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Edit);
    EXPECT_EQ(buffer.value("TITLE").toString(), "хлеб 2");
    buffer.setValue("KIND", 2);  // a rule of the dialog changes a field
    EXPECT_EQ(kind->currentText(), "два");
    // Cancelling has to restore both the field changed by typing and the one changed through the
    // buffer.
    buffer.cancel();
    EXPECT_EQ(title->text(), "хлеб");
    EXPECT_EQ(kind->currentText(), "один");

    std::vector<QString> errors;
    binder.setErrorHandler([&](const QString& m) { errors.push_back(m); });
    // The buffer and the binder are locked separately: one guards the row, the other shows the
    // editors as locked. The combo is disabled, while the text fields stay enabled but read-only.
    buffer.setReadOnly(true);
    binder.setReadOnly(true);
    EXPECT_TRUE(title->isReadOnly());
    EXPECT_FALSE(kind->isEnabled());
    EXPECT_TRUE(price->isReadOnly());
    QTest::keyClicks(title, "x");
    EXPECT_EQ(title->text(), "хлеб");
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Browse);
}

TEST(FieldBinderTest, NumbersAndCheckBoxesFollowTheirFields) {
    TestSupport::Sandbox sandbox;
    DbConnection db;
    db.open(sandbox.path("n.vdb"), "pw", DbConnection::OpenMode::Create);
    db.execute("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, N INTEGER, RATE REAL, DONE BOOLEAN)");
    db.execute("INSERT INTO T (N, RATE, DONE) VALUES (3, 1.5, 0)");
    TRowBuffer buffer(db, "T");
    auto* page = new QWidget;
    auto* count = new QDoubleSpinBox(page);
    count->setDecimals(0);
    // The minimum lies below the real values, so 0 remains a number that can be entered.
    count->setMinimum(-1);
    count->setSpecialValueText(" ");  // the minimum stands for "empty"
    auto* rate = new QDoubleSpinBox(page);
    auto* done = new QCheckBox(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(count);
    layout->addWidget(rate);
    layout->addWidget(done);
    TFieldBinder binder(buffer);
    binder.bindNumber(count, "N");
    binder.bindNumber(rate, "RATE");
    binder.bindCheck(done, "DONE");
    Form form(page);

    ASSERT_TRUE(buffer.open(1));
    EXPECT_EQ(count->value(), 3);
    EXPECT_DOUBLE_EQ(rate->value(), 1.5);
    EXPECT_FALSE(done->isChecked());
    count->setFocus();
    // One step up from 3 gives 4 and counts as an edit of the row.
    QTest::keyClick(count, Qt::Key_Up);
    EXPECT_EQ(buffer.value("N").toLongLong(), 4);
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Edit);
    // A change made by the program is passed on as well, and the minimum arrives in the buffer as
    // NULL, not as -1.
    count->setValue(count->minimum());
    EXPECT_TRUE(buffer.isNull("N"));
    done->setFocus();
    QTest::keyClick(done, Qt::Key_Space);
    EXPECT_TRUE(buffer.value("DONE").toBool());
    buffer.post();
    // Reads the table itself, past the buffer. IFNULL is needed because joining NULL to text gives
    // NULL; the expected null|1 stands for an empty N and a ticked DONE.
    EXPECT_EQ(db.scalar("SELECT IFNULL(N, 'null') || '|' || DONE FROM T").toString(), "null|1");
}
