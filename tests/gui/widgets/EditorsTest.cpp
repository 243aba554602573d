/*
 * Feeds simulated keys and mouse clicks to the amount, date, number and tree editors, the
 * calculator dialog and the field binder, and checks the values, texts and signals that result.
 * The amount, date and number tests mostly follow one path: put the editor in a Form, focus it,
 * type, then call leave(), after which the typed text must have become a value. The binder tests
 * join editors to a TRowBuffer over a sandbox database and follow changes in both directions. The
 * default QLocale and the Variables pointer are shared by the whole process, so whatever sets them
 * here also resets them.
 */
#include "TestSupport.h"
#include "core/app/TVariables.h"
#include "core/data/TRowBuffer.h"
#include "core/db/DbConnection.h"
#include "gui/widgets/TDateEdit.h"
#include "gui/widgets/TFieldBinder.h"
#include "gui/widgets/TLookupCombo.h"
#include "gui/widgets/TMoneyEdit.h"
#include "gui/widgets/TNumberEdit.h"
#include "gui/widgets/TTreePopupEdit.h"
#include "gui/widgets/TfrmCalculator.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window holding the editor under test and a second control to move the focus to.
struct Form {
    // Must stay declared before other. Members are destroyed in reverse order, so other leaves the
    // window's child list first; the other way round the window would try to delete a member that
    // is not on the heap.
    QWidget window;
    QLineEdit other;
    // The layout makes the editor a child of window, which then owns it. That is why the tests
    // create editors with new and never delete them.
    explicit Form(QWidget* editor) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(editor);
        layout->addWidget(&other);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Parks the focus away from the editor, so that a later setFocus() on it is a real focus
        // change with its focus-in event.
        other.setFocus();
    }
    void leave() {
        // Losing the focus ends the editing. Pending events are then run, so that the caller reads
        // the editor in its settled state.
        other.setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
};

// Widgets take the default locale when they are created, so it has to be set before the test body
// makes its editor.
class RussianLocale : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// The parse result is dereferenced without a check, so pass only literals that parse, with a point
// as the decimal mark.
Money M(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

}  // namespace

using MoneyEditTest = RussianLocale;

TEST_F(MoneyEditTest, ShowsTheDisplayFormAndTakesTypedAmounts) {
    auto* edit = new TMoneyEdit;
    Form form(edit);
    QSignalSpy edited(edit, &TMoneyEdit::valueEdited);
    // Asked from the locale rather than written out, because the Russian group separator is a kind
    // of space that is easily mistaken for a plain one.
    const QString group = QLocale().groupSeparator();

    edit->setSuffix(QStringLiteral("руб."));
    edit->setValue(M("1234.5"));
    EXPECT_EQ(edit->text(), QStringLiteral("1") + group + QStringLiteral("234,50 руб."));

    edit->setFocus(Qt::TabFocusReason);
    // With the focus the grouping and the suffix disappear, leaving plain digits to edit; both
    // return on leaving.
    EXPECT_EQ(edit->text(), QStringLiteral("1234,50"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("99,125"));
    form.leave();
    // One signal for the whole edit, not one for each of the six keys, and none for the earlier
    // setValue().
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edit->value(), M("99.125"));
    EXPECT_EQ(edit->text(), QStringLiteral("99,13 руб."));  // shown with two decimals, kept exact

    // A zero is emptied on entry and stays zero when nothing is typed.
    edit->setValue(Money());
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(edit->text().isEmpty());
    form.leave();
    // Still the one signal from the first edit: leaving the emptied box counts as no change.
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

TEST(DateEditTest, CanBeEmptied) {
    auto* edit = new TDateEdit;
    Form form(edit);
    QSignalSpy edited(edit, &TDateEdit::dateEdited);
    edit->setNullableDate(QDate(2026, 12, 16));
    EXPECT_EQ(edited.count(), 0);  // set by the program, not edited
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // There is no leave() before this check: deleting the selected text must empty the date and
    // send the signal at once.
    EXPECT_FALSE(edit->nullableDate().isValid());
    ASSERT_EQ(edited.count(), 1);
    EXPECT_FALSE(edited.first().first().toDate().isValid());
}

// A session with this work date, seen by the date editors while the object lives.
class WorkDateSession {
public:
    explicit WorkDateSession(const QDate& date) {
        Variables = &m_sandbox.variables();
        Variables->Session().SetWorkDate(date);
    }
    // Runs before m_sandbox is destroyed, so Variables never points at variables that are already
    // gone.
    ~WorkDateSession() { Variables = nullptr; }

private:
    TestSupport::Sandbox m_sandbox;
};

// The date typed as a whole, from wherever the cursor stands and into an empty box.
TEST(DateEditTest, TakesADateTypedAsAWholeFromAnyCursorPosition) {
    // Declared outside the loop and ahead of the forms, so the work date outlives every editor
    // that may ask for it.
    WorkDateSession session(QDate(2026, 3, 5));
    struct Case {
        const char* name;
        QDate before;  // null: an empty box
        int cursor;    // where the cursor stands when typing starts (-1: whole text selected)
        const char* typed;
        QDate expected;
    } cases[] = {
        {"empty box", QDate(), 0, "10.12.2026", QDate(2026, 12, 10)},
        {"cursor in the year", QDate(2024, 1, 2), 8, "10.12.2026", QDate(2026, 12, 10)},
        {"cursor in the month", QDate(2024, 1, 2), 4, "10.12.2026", QDate(2026, 12, 10)},
        {"whole text selected", QDate(2024, 1, 2), -1, "10.12.2026", QDate(2026, 12, 10)},
        {"digits only", QDate(), 0, "10122026", QDate(2026, 12, 10)},
        {"day and month, the shown year", QDate(2024, 1, 2), 0, "10.12", QDate(2024, 12, 10)},
        {"a short year", QDate(), 0, "1.2.27", QDate(2027, 2, 1)},
        {"no date", QDate(2024, 1, 2), 0, "31.02.2026", QDate(2024, 1, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* edit = new TDateEdit;
        Form form(edit);
        edit->setNullableDate(c.before);
        // Attached after the starting date is set, so that only changes made by typing are
        // counted.
        QSignalSpy edited(edit, &TDateEdit::dateEdited);
        edit->setFocus(Qt::TabFocusReason);
        // Placed after setFocus(), because taking the focus by Tab may itself move the cursor or
        // the selection. In "02.01.2024" position 8 lies inside the year and position 4 inside the
        // month.
        if (c.cursor < 0)
            edit->selectAll();
        else
            edit->findChild<QLineEdit*>()->setCursorPosition(c.cursor);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        form.leave();
        EXPECT_EQ(edit->nullableDate(), c.expected);
        // The row with 31.02.2026 expects the old date back and therefore no signal; the other
        // rows change the date and expect exactly one.
        EXPECT_EQ(edited.count(), c.expected != c.before ? 1 : 0);
        EXPECT_EQ(edit->text(),
                  c.expected.isValid() ? c.expected.toString(QStringLiteral("dd.MM.yyyy")) : QString(" "));
    }
}

TEST(DateEditTest, TheCalendarIsRussianAndOpensOnTheWorkDateWhenEmpty) {
    WorkDateSession session(QDate(2026, 7, 15));
    auto* edit = new TDateEdit;
    Form form(edit);
    QCalendarWidget* calendar = edit->calendarWidget();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->locale().language(), QLocale::Russian);
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);

    // A date edit with a calendar popup is drawn as a combo box, so the style is asked for a combo
    // box arrow to learn where to click.
    QStyleOptionComboBox option;
    option.initFrom(edit);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow =
        edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, edit);
    ASSERT_TRUE(arrow.isValid());
    QTest::mouseClick(edit, Qt::LeftButton, {}, arrow.center());
    ASSERT_TRUE(calendar->isVisible());
    // The box holds no date, so the page and the selected day must come from the session's work
    // date.
    EXPECT_EQ(calendar->yearShown(), 2026);
    EXPECT_EQ(calendar->monthShown(), 7);
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 7, 15));
    EXPECT_FALSE(edit->nullableDate().isValid());  // opening chooses nothing
    // The popup is a window of its own, so the key is sent there and not to the editor.
    QTest::keyClick(calendar->window(), Qt::Key_Escape);
    EXPECT_FALSE(edit->nullableDate().isValid());
}

// A rate or other number takes both separators and blanks, in the C and the Russian locale.
TEST(NumberEditTest, BothSeparatorsAndBlanksMeanWhatTheySay) {
    // When both marks occur, the last one is the decimal mark: "1,234.5" and "1.234,5" both give
    // 1234.5. A lone comma is decimal even in the C locale, where it normally separates groups, so
    // "0,0125" gives 0.0125.
    struct Case {
        const char* typed;
        double expected;
    } cases[] = {
        {"92,5", 92.5},      {"92.5", 92.5},      {"1 234,5", 1234.5}, {"1234.5", 1234.5},
        {"1,234.5", 1234.5}, {"1.234,5", 1234.5}, {"0,0125", 0.0125},  {"30", 30},
    };
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia)}) {
        QLocale::setDefault(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.typed);
            auto* edit = new TNumberEdit;
            // With the two decimals and the maximum of 99.99 that a QDoubleSpinBox starts with,
            // 0.0125 and 1234.5 could not be held.
            edit->setDecimals(8);
            edit->setMaximum(999999999);
            edit->setGroupSeparatorShown(true);
            edit->setSpecialValueText(QStringLiteral(" "));
            Form form(edit);
            edit->setFocus(Qt::TabFocusReason);
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromUtf8(c.typed));
            form.leave();
            EXPECT_DOUBLE_EQ(edit->value(), c.expected);
        }
    }
    // Failed EXPECT checks do not leave the test, so this reset is reached after them too.
    QLocale::setDefault(QLocale::c());
}

// The category search finds a word anywhere in a title, in any case.
TEST(TreePopupEditTest, FindsTheTypedTextAnywhereInATitle) {
    auto* edit = new TTreePopupEdit;
    Form form(edit);
    edit->setNodes({{1, -1, QStringLiteral("Расходы")},
                    {2, 1, QStringLiteral("Жильё и коммунальные услуги")},
                    {3, 1, QStringLiteral("Коммерческие расходы")},
                    {4, 1, QStringLiteral("Транспорт")}});
    // "Комм" occurs in titles 2 and 3, and "Расх" in 1 and 3. The expected node is the one whose
    // title begins with the text; "коммун" fits only title 2, in its middle.
    struct Case {
        const char* typed;
        qint64 found;  // the node the tree stands on
    } cases[] = {{"Комм", 3}, {"коммун", 2}, {"УСЛУГ", 2}, {"трансп", 4}, {"Расх", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->setFocus();
        const QString typed = QString::fromUtf8(c.typed);
        // The first letter opens the tree, the others go to the open tree.
        for (int i = 0; i < typed.size(); ++i) {
            // The key code is 0 and the letter travels only as the event's text, so the search has
            // to work from that text.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed.at(i)));
            QCoreApplication::sendEvent(i == 0 ? static_cast<QWidget*>(edit) : edit->tree(), &press);
            ASSERT_TRUE(edit->isPopupVisible());
        }
        EXPECT_EQ(edit->searchText(), typed);
        ASSERT_TRUE(edit->tree()->currentItem());
        // The ids run from 1 in the order of this list, so found - 1 is the index: 4 gives
        // "Транспорт".
        EXPECT_EQ(edit->tree()->currentItem()->text(0),
                  QStringList({"Расходы", "Жильё и коммунальные услуги", "Коммерческие расходы", "Транспорт"})
                      .at(int(c.found) - 1));
        // Closed so that the next case's first letter opens the tree again; the searchText() check
        // then also shows that the old search text was dropped.
        edit->hidePopup();
    }
}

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
        // Calculate() blocks in the dialog's own event loop, so the clicks must be queued before
        // the call. They run inside that loop, and the last button of each row closes the dialog.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfrmCalculator*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Калькулятор"));
            for (const char* name : c.buttons)
                QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
        });
        // Starts from 7.5. The first row clears it and computes 12 * 3 = 36; the last one cancels
        // and must return no value.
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
    db.execute(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, TITLE TEXT, KIND INTEGER, PRICE MONEY)");
    db.execute("CREATE TABLE K (ID INTEGER PRIMARY KEY, NAME TEXT)");
    db.execute("INSERT INTO K VALUES (1, 'один'), (2, 'два')");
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
    // The list is filled before the row is opened, so that KIND 1 has an entry to show as "один".
    kind->reload();
    TFieldBinder binder(buffer);
    binder.bindText(title, "TITLE");
    binder.bindLookup(kind, "KIND");
    binder.bindMoney(price, "PRICE");
    Form form(page);

    ASSERT_TRUE(buffer.open(1));
    EXPECT_EQ(title->text(), "хлеб");
    EXPECT_EQ(kind->currentText(), "один");
    // Focus without the Tab reason leaves the text unselected and the cursor at its end, so the
    // keys append; after a Tab they would replace the title.
    title->setFocus();
    QTest::keyClicks(title, " 2");
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Edit);
    EXPECT_EQ(buffer.value("TITLE").toString(), "хлеб 2");
    buffer.setValue("KIND", 2);  // a rule of the dialog changes a field
    EXPECT_EQ(kind->currentText(), "два");
    // Takes back both the typed title and the KIND set from code, and the editors must follow.
    buffer.cancel();
    EXPECT_EQ(title->text(), "хлеб");
    EXPECT_EQ(kind->currentText(), "один");

    std::vector<QString> errors;
    binder.setErrorHandler([&](const QString& m) { errors.push_back(m); });
    buffer.setReadOnly(true);
    binder.setReadOnly(true);
    EXPECT_TRUE(title->isReadOnly());
    EXPECT_FALSE(kind->isEnabled());
    EXPECT_TRUE(price->isReadOnly());
    // The keys must reach neither the text nor the buffer, which stays in Browse instead of
    // starting an edit.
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
    // Zero is a real count, so the value that stands for NULL lies one below it.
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
    QTest::keyClick(count, Qt::Key_Up);
    EXPECT_EQ(buffer.value("N").toLongLong(), 4);
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Edit);
    // Set from code rather than typed, and still passed on: the field becomes NULL, not -1.
    count->setValue(count->minimum());
    EXPECT_TRUE(buffer.isNull("N"));
    done->setFocus();
    QTest::keyClick(done, Qt::Key_Space);
    EXPECT_TRUE(buffer.value("DONE").toBool());
    buffer.post();
    // Read back with SQL to see what post() stored. Joining NULL with || gives NULL, so IFNULL
    // turns it into visible text first.
    EXPECT_EQ(db.scalar("SELECT IFNULL(N, 'null') || '|' || DONE FROM T").toString(), "null|1");
}
