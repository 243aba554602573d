// The export wizard driven as a user drives it: its pages, buttons and defaults, the checks
// of the choices, and the files it writes, read back by Python.
#include "ExportReaders.h"
#include "FrameworkSamples.h"
#include "GuiTestSupport.h"
#include "core/app/TRegistryKey.h"
#include "core/db/DbConnection.h"
#include "core/reports/TDataExportError.h"
#include "gui/mainwindow/TdmActionManager.h"
#include "gui/reports/TfrmExport.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"
#include "gui/widgets/TDateEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace ExportReaders;

namespace {

// Drives a real TfrmExport over a freshly made database with mouse clicks and key presses, then
// checks the message boxes, the folder and the written files. The constructor prepares the
// database and an empty target folder, Open() shows a wizard, and the static helpers reach its
// widgets by object name. Two hooks stand in for message boxes and file dialogs, so a test reads
// what the user would have been told and queues a picker's answer before the button is clicked.
// Buttons must be visible to be clicked, so tests walk to the right page first.
class ExportWizard : public ::testing::Test {
protected:
    ExportWizard() {
        file = GuiTest::MakeDatabase(sandbox, QStringLiteral("home.vdb"));
        db.open(file, sandbox.variables().DBPassword());
        folder = sandbox.path(QStringLiteral("export"));
        QDir().mkpath(folder);
    }

    // The placement key lies in the sandbox and is shared by the wizards of one test, which is how
    // a second wizard can find where the first one stood. EXPECT is used because a gtest ASSERT
    // cannot return from a function that has a result.
    std::unique_ptr<TfrmExport> Open() {
        auto wizard = std::make_unique<TfrmExport>(db, TestSupport::BinDir());
        wizard->SetPlacementKey(&placement);
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        return wizard;
    }

    // A wrong name or type is recorded as a failure but null is still returned, and callers use
    // the result at once. Renaming a widget in the form therefore means renaming it here too.
    template <typename T>
    static T* Find(TfrmExport& wizard, const char* name) {
        T* widget = wizard.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // A hidden or disabled button fails here instead of swallowing the click silently. The ASSERT
    // leaves only this helper; the calling test goes on with its next line.
    static void Click(TfrmExport& wizard, const char* button) {
        QAbstractButton* b = Find<QAbstractButton>(wizard, button);
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Ticks the entry with the display name as a user does: made current, then Space.
    static void Tick(TfrmExport& wizard, const QString& title) {
        auto* list = Find<QTreeWidget>(wizard, "lvObjects");
        // The match must be exact: "Расходы" is also the beginning of "Расходы со счетами,
        // категориями и валютами", and a looser match would find both.
        const QList<QTreeWidgetItem*> found = list->findItems(title, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << title.toStdString();
        list->setFocus();
        list->setCurrentItem(found.first());
        // Space toggles the box, so this helper suits only entries that are still unticked; a
        // second call would clear the tick and fail the check below.
        QTest::keyClick(list->viewport(), Qt::Key_Space);
        ASSERT_EQ(found.first()->checkState(0), Qt::Checked);
    }

    // Which buttons the strip shows: "Назад" (enabled or not), "Дальше" or "Готово", "Закрыть".
    static QString Strip(TfrmExport& wizard) {
        // Names are taken in a fixed order, hidden buttons are skipped and disabled ones marked,
        // so the first page gives "Назад(off) Дальше Закрыть". The wizard must be on screen, since
        // children of a hidden window do not count as visible.
        QStringList shown;
        for (const char* name : {"btnBack", "btnNext", "btnFinish", "btnClose"}) {
            auto* b = Find<QPushButton>(wizard, name);
            if (b->isVisible())
                shown << b->text() + (b->isEnabled() ? QString() : QStringLiteral("(off)"));
        }
        return shown.join(QLatin1Char(' '));
    }

    // The table name is pasted into the SQL text because a name cannot be bound as a parameter;
    // pass only constants from the tests.
    qint64 Count(const char* table) {
        return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(table)))
            .toLongLong();
    }

    // Must stay the first member: placement takes its path from it while being initialised, and
    // members are destroyed in reverse order, so the connection goes before the sandbox.
    TestSupport::Sandbox sandbox;
    QString file, folder;
    DbConnection db;
    TRegistryKey placement{sandbox.path(QStringLiteral("placement.ini"))};
    // Messages pile up here until Clear(), so a test that expects exactly one must clear the
    // earlier ones first.
    TMessageBox::TestHook boxes;
    TFileDialog::TestHook pickers;
};

}  // namespace

TEST_F(ExportWizard, OpensOnTheFirstPageWithTheDefaults) {
    auto wizard = Open();
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Экспорт данных"));
    EXPECT_EQ(wizard->objectName(), QStringLiteral("frmExport"));
    EXPECT_EQ(wizard->PageIndex(), 0);
    EXPECT_EQ(Strip(*wizard), QStringLiteral("Назад(off) Дальше Закрыть"));
    auto* list = Find<QTreeWidget>(*wizard, "lvObjects");
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Объект"));
    QStringList titles;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        titles << list->topLevelItem(i)->text(0);
        EXPECT_EQ(list->topLevelItem(i)->checkState(0), Qt::Unchecked);
    }
    // The expected order is the locale's, not that of character codes, so a copy is sorted with
    // localeAwareCompare and compared with the list as shown.
    QStringList sorted = titles;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    EXPECT_EQ(titles, sorted);
    EXPECT_TRUE(titles.contains(QStringLiteral("Расходы")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Расходы со счетами, категориями и валютами")));
    EXPECT_EQ(Find<QLabel>(*wizard, "lbData")->text(), QStringLiteral("Выберите данные для экспорта:"));
    EXPECT_TRUE(Find<QLabel>(*wizard, "lbData")->font().bold());
    EXPECT_FALSE(Find<QCheckBox>(*wizard, "cbPeriod")->isChecked());
    EXPECT_EQ(Find<QCheckBox>(*wizard, "cbPeriod")->text(), QStringLiteral("Только за период"));
    // An invalid QDate stands for an empty date box; the dates are filled only once the period is
    // ticked.
    EXPECT_FALSE(Find<TDateEdit>(*wizard, "editPeriodFrom")->nullableDate().isValid());
    EXPECT_FALSE(Find<TDateEdit>(*wizard, "editPeriodTo")->nullableDate().isValid());
    EXPECT_TRUE(Find<QRadioButton>(*wizard, "rbCSV")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(*wizard, "editDelimeter")->text(), QStringLiteral(","));
    EXPECT_EQ(Find<QLineEdit>(*wizard, "editBracket")->text(), QStringLiteral("\""));
    EXPECT_EQ(Find<QComboBox>(*wizard, "cbEncoding")->currentText(), QStringLiteral("Windows-1251"));
    EXPECT_EQ(Find<QLineEdit>(*wizard, "editDirectory")->text(), QString());
}

TEST_F(ExportWizard, NextAndBackWalkThePagesAndTheFormatShowsItsParameters) {
    auto wizard = Open();
    auto* params = Find<QStackedWidget>(*wizard, "pcFormatParams");
    Click(*wizard, "btnNext");
    EXPECT_EQ(wizard->PageIndex(), 1);
    EXPECT_EQ(Strip(*wizard), QStringLiteral("Назад Дальше Закрыть"));
    EXPECT_EQ(params->currentWidget()->objectName(), QStringLiteral("tsCSV"));
    Click(*wizard, "rbXML");
    EXPECT_EQ(params->currentWidget()->objectName(), QStringLiteral("tsXML"));
    // The edit sits on the CSV page of the stack, and a widget on a page that is not current
    // reports itself as not visible.
    EXPECT_FALSE(Find<QLineEdit>(*wizard, "editDelimeter")->isVisible());
    Click(*wizard, "rbCSV");
    EXPECT_EQ(params->currentWidget()->objectName(), QStringLiteral("tsCSV"));
    EXPECT_TRUE(Find<QLineEdit>(*wizard, "editDelimeter")->isVisible());
    Click(*wizard, "btnNext");
    EXPECT_EQ(wizard->PageIndex(), 2);
    EXPECT_EQ(Strip(*wizard), QStringLiteral("Назад Готово Закрыть"));
    Click(*wizard, "btnBack");
    EXPECT_EQ(wizard->PageIndex(), 1);
    EXPECT_EQ(Strip(*wizard), QStringLiteral("Назад Дальше Закрыть"));
    Click(*wizard, "btnBack");
    EXPECT_EQ(wizard->PageIndex(), 0);
    EXPECT_EQ(Strip(*wizard), QStringLiteral("Назад(off) Дальше Закрыть"));
    // Nothing was ticked and no folder was given, yet walking the pages raises no message: those
    // two checks wait for "Готово".
    EXPECT_TRUE(boxes.Boxes().isEmpty());
    Click(*wizard, "btnClose");
    EXPECT_FALSE(wizard->isVisible());
    // Closing by the button gives Rejected, while a finished export gives Accepted; the empty
    // folder below shows that nothing was written on the way.
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(ExportWizard, TickingThePeriodOffersTheMainWindowsPeriod) {
    // The wizard is given no variables by the test, so the period it offers has to come through
    // this global pointer. It is set before the wizard opens.
    Variables = &sandbox.variables();
    sandbox.variables().Session().SetPeriod(QDate(2024, 2, 1), QDate(2024, 2, 29));
    auto wizard = Open();
    Click(*wizard, "cbPeriod");
    EXPECT_EQ(Find<TDateEdit>(*wizard, "editPeriodFrom")->nullableDate(), QDate(2024, 2, 1));
    EXPECT_EQ(Find<TDateEdit>(*wizard, "editPeriodTo")->nullableDate(), QDate(2024, 2, 29));
    // Dates the user typed are kept when the box is ticked again.
    Find<TDateEdit>(*wizard, "editPeriodFrom")->setNullableDate(QDate(2024, 2, 10));
    // The first click clears the box and the second ticks it again. The session still says 1
    // February, so finding 10 February afterwards proves that only empty dates are filled.
    Click(*wizard, "cbPeriod");
    Click(*wizard, "cbPeriod");
    EXPECT_EQ(Find<TDateEdit>(*wizard, "editPeriodFrom")->nullableDate(), QDate(2024, 2, 10));
    // The sandbox dies with the fixture, so the global pointer must not outlive this test.
    Variables = nullptr;
}

TEST_F(ExportWizard, ChoicesAreCheckedBeforeThePageChangesAndBeforeWriting) {
    auto wizard = Open();
    // The date edits are enabled only with the period ticked.
    Click(*wizard, "cbPeriod");
    auto* from = Find<TDateEdit>(*wizard, "editPeriodFrom");
    auto* to = Find<TDateEdit>(*wizard, "editPeriodTo");
    EXPECT_TRUE(from->isEnabled() && to->isEnabled());
    // The rows run in order in one wizard. The two refused periods leave it on page 0, so the
    // accepted one must come last, as it moves on to page 1. It also shows that a period of a
    // single day, from and to both 1 March, is valid.
    struct Case {
        QDate from, to;
        const char* message;  // empty: the next page is shown
    };
    // clang-format off
    const Case cases[] = {
        {QDate(),            QDate(),            "Укажите обе даты периода («с» и «по») или снимите отметку «Только за период»."},
        {QDate(2024, 3, 2),  QDate(2024, 3, 1),  "Дата «с» (02.03.2024) позже даты «по» (01.03.2024). Исправьте период."},
        {QDate(2024, 3, 1),  QDate(2024, 3, 1),  ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        boxes.Clear();
        from->setNullableDate(c.from);
        to->setNullableDate(c.to);
        Click(*wizard, "btnNext");
        // Tests the first character of the text, which is zero for an empty string.
        if (*c.message) {
            EXPECT_EQ(boxes.Texts(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(wizard->PageIndex(), 0);
        } else {
            EXPECT_TRUE(boxes.Boxes().isEmpty());
            EXPECT_EQ(wizard->PageIndex(), 1);
        }
    }
    // A separator of two characters stops on the format page.
    boxes.Clear();
    auto* delimeter = Find<QLineEdit>(*wizard, "editDelimeter");
    // Selecting everything first makes the typed text replace the default comma instead of joining
    // it. The box itself takes two characters; the length is judged only on "Дальше".
    delimeter->selectAll();
    QTest::keyClicks(delimeter, QStringLiteral(";;"));
    Click(*wizard, "btnNext");
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(
        boxes.Texts().first().startsWith(QStringLiteral("Разделитель полей должен быть одним символом")));
    EXPECT_EQ(wizard->PageIndex(), 1);
    delimeter->selectAll();
    QTest::keyClicks(delimeter, QStringLiteral(";"));
    Click(*wizard, "btnNext");
    EXPECT_EQ(wizard->PageIndex(), 2);

    // "Готово": nothing ticked, then no folder; the wizard stays open and writes nothing.
    boxes.Clear();
    Click(*wizard, "btnFinish");
    EXPECT_EQ(
        boxes.Texts(),
        QStringList{QStringLiteral("Отметьте на странице «Данные» хотя бы одну таблицу для экспорта.")});
    // Two steps back, from page 2 to page 0, because the list of tables is there and the buttons
    // work only on the page in view.
    Click(*wizard, "btnBack");
    Click(*wizard, "btnBack");
    Tick(*wizard, QStringLiteral("Валюты"));
    Click(*wizard, "btnNext");
    Click(*wizard, "btnNext");
    boxes.Clear();
    Click(*wizard, "btnFinish");
    // With a table ticked the next check is reached: first the tables, then an empty folder box,
    // then a folder that does not exist.
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Укажите папку для экспорта.")});
    // The parent folder exists but "missing" does not. The empty folder at the end shows that the
    // wizard does not create it.
    QTest::keyClicks(Find<QLineEdit>(*wizard, "editDirectory"), folder + QStringLiteral("/missing"));
    boxes.Clear();
    Click(*wizard, "btnFinish");
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Texts().first().startsWith(QStringLiteral("Папка «")));
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(ExportWizard, FinishWritesTheTickedTablesAndClosesRememberingItsPlace) {
    auto wizard = Open();
    Tick(*wizard, QStringLiteral("Валюты"));
    Tick(*wizard, QStringLiteral("Расходы"));
    Click(*wizard, "cbPeriod");
    // Set after the tick, so these dates replace whatever the tick may have offered.
    Find<TDateEdit>(*wizard, "editPeriodFrom")->setNullableDate(QDate(2024, 1, 1));
    Find<TDateEdit>(*wizard, "editPeriodTo")->setNullableDate(QDate(2024, 12, 31));
    Click(*wizard, "btnNext");
    auto* delimeter = Find<QLineEdit>(*wizard, "editDelimeter");
    delimeter->selectAll();
    // Two characters that pass the check of a single separator because they stand for a tab; the
    // files are read back below with "\t".
    QTest::keyClicks(delimeter, QStringLiteral("/t"));
    Click(*wizard, "btnNext");
    // The folder picker's answer, with a final separator, fills the folder box.
    pickers.QueueFileName(folder + QLatin1Char('/'));
    Click(*wizard, "btnDirectory");
    ASSERT_EQ(pickers.Dialogs().size(), 1);
    EXPECT_EQ(pickers.Dialogs().first().options.caption,
              QStringLiteral("Выберите папку для экспорта данных"));
    EXPECT_EQ(Find<QLineEdit>(*wizard, "editDirectory")->text(), folder + QLatin1Char('/'));
    // Moved just before finishing, so that the place stored on closing is one the test knows.
    wizard->move(140, 90);
    Click(*wizard, "btnFinish");

    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    // Where the files went; CURRENCIES has no CDATE: written whole, and the user is told.
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().front().startsWith(QStringLiteral("Данные выгружены в папку «")));
    EXPECT_TRUE(boxes.Texts().front().contains(QStringLiteral("CURRENCIES.csv, OUTCOMINGS.csv.")));
    EXPECT_TRUE(boxes.Texts().front().endsWith(
        QStringLiteral("\n«Валюты» (CURRENCIES): в таблице нет даты операции, она выгружена целиком.")));
    // The whole folder is listed, so a leftover temporary file would fail this as well as a
    // missing table.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("CURRENCIES.csv"), QStringLiteral("OUTCOMINGS.csv")}));
    // cp1251 is Python's name for Windows-1251, the encoding the wizard starts with and which this
    // test leaves alone.
    const PythonRead currencies =
        ReadCsvWithPython(QDir(folder).filePath(QStringLiteral("CURRENCIES.csv")), "cp1251", "\t", "\"");
    EXPECT_EQ(currencies.error, QString());
    // One record more than the table has rows, for the heading line. The ASSERT also keeps first()
    // below from running on an empty list.
    ASSERT_EQ(currencies.records.size(), Count("CURRENCIES") + 1);
    EXPECT_EQ(currencies.records.first().first(), QStringLiteral("ID"));
    const PythonRead expenses =
        ReadCsvWithPython(QDir(folder).filePath(QStringLiteral("OUTCOMINGS.csv")), "cp1251", "\t", "\"");
    EXPECT_EQ(expenses.records.size(), 1);  // a new database has no expenses: the heading

    // The next wizard opens where this one was, with the defaults again.
    EXPECT_TRUE(placement.subKey(QStringLiteral("TfrmExport/frmExport")).hasValue(QStringLiteral("Left")));
    // A separate wizard sharing only the placement key with the first: the position carries over,
    // while the tab separator and the folder typed before do not.
    auto again = Open();
    EXPECT_EQ(again->pos(), QPoint(140, 90));
    EXPECT_EQ(Find<QLineEdit>(*again, "editDelimeter")->text(), QStringLiteral(","));
    EXPECT_EQ(Find<QLineEdit>(*again, "editDirectory")->text(), QString());
}

TEST_F(ExportWizard, ValueOutsideWindows1251IsRefusedUntilUtf8IsChosen) {
    // The sign ₿ (U+20BF) has no code in Windows-1251, so one value is enough to stop the export
    // of the whole table.
    db.execute(QStringLiteral("UPDATE CURRENCIES SET TITLE = 'Биткойн ₿' WHERE ID = 2"));
    auto wizard = Open();
    Tick(*wizard, QStringLiteral("Валюты"));
    Click(*wizard, "btnNext");
    Click(*wizard, "rbXML");
    Click(*wizard, "btnNext");
    QTest::keyClicks(Find<QLineEdit>(*wizard, "editDirectory"), folder);
    Click(*wizard, "btnFinish");
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(boxes.Boxes().first().caption, QStringLiteral("Ошибка"));
    // The pieces are joined with spaces into the beginning of one message, which must name the
    // table, row, ID, column, character and encoding, so the user can find the value.
    const QStringList refusal{QStringLiteral("«Валюты» (CURRENCIES), строка 2 (ID = 2), столбец TITLE:"),
                              QStringLiteral("символ «₿» (U+20BF) нельзя записать"),
                              QStringLiteral("в кодировке Windows-1251.\nВыберите кодировку UTF-8")};
    EXPECT_TRUE(boxes.Texts().first().startsWith(refusal.join(QLatin1Char(' '))))
        << boxes.Texts().first().toStdString();
    EXPECT_TRUE(wizard->isVisible());
    // The refusal leaves no half-written XML behind.
    EXPECT_TRUE(QDir(folder).isEmpty());

    Click(*wizard, "btnBack");
    auto* encoding = Find<QComboBox>(*wizard, "cbEncoding");
    encoding->setFocus();
    // One press of Down must land on UTF-8, so this depends on it standing directly after
    // Windows-1251 in the list.
    QTest::keyClick(encoding, Qt::Key_Down);
    EXPECT_EQ(encoding->currentText(), QStringLiteral("UTF-8"));
    Click(*wizard, "btnNext");
    boxes.Clear();
    Click(*wizard, "btnFinish");
    ASSERT_EQ(boxes.Texts().size(), 1) << boxes.Texts().join('\n').toStdString();
    EXPECT_TRUE(boxes.Texts().front().startsWith(QStringLiteral("Данные выгружены в папку «")));
    EXPECT_FALSE(wizard->isVisible());
    const PythonRead read = ReadXmlWithPython(QDir(folder).filePath(QStringLiteral("CURRENCIES.xml")));
    ASSERT_EQ(read.error, QString());
    // Unlike the CSV, the XML has no heading record, so the counts are equal and row 2 is found at
    // index 1.
    ASSERT_EQ(read.records.size(), Count("CURRENCIES"));
    EXPECT_TRUE(read.records.at(1).contains(QStringLiteral("TITLE=Биткойн ₿")));
}

using ExportCommand = FrameworkFixture;

TEST_F(ExportCommand, OpensTheWizardOnTheOpenDatabase) {
    TdmActionManager actions(sandbox.variables());
    ASSERT_FALSE(TdmActionManager::IsPlanned(actions.actExport));
    EXPECT_TRUE(actions.actExport->isEnabled());
    EXPECT_EQ(actions.actExport->text(), QStringLiteral("Экспорт данных..."));
    QStringList offered;
    // Registered before the command is triggered, because the wizard is created inside it and can
    // be reached only through this callback. The callback gathers the titles and closes the
    // wizard; the checks after trigger() count on it having run by then.
    auto shown = GuiTest::WhenShown<TfrmExport>([&](TfrmExport* wizard) {
        auto* list = wizard->findChild<QTreeWidget*>(QStringLiteral("lvObjects"));
        for (int i = 0; list && i < list->topLevelItemCount(); ++i)
            offered << list->topLevelItem(i)->text(0);
        QTest::mouseClick(wizard->findChild<QPushButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
    });
    actions.actExport->trigger();
    EXPECT_TRUE(*shown);
    EXPECT_TRUE(offered.contains(QStringLiteral("Доходы со счетами, категориями и валютами")));
    // A household table that must not be offered for export, although the joined sets such as
    // income with accounts are.
    EXPECT_FALSE(offered.contains(QStringLiteral("Пользователи")));
}

TEST_F(ExportWizard, MissingObjectListIsReportedInsteadOfAnEmptyWizard) {
    try {
        // The second argument is the folder Open() fills with the program's own; this one was
        // never created, so the constructor has to throw. Getting past this line is the failure,
        // and an exception of another type is not caught here and fails the test too.
        TfrmExport wizard(db, sandbox.path(QStringLiteral("nowhere")));
        ADD_FAILURE() << "opened";
    } catch (const TDataExportError& error) {
        EXPECT_TRUE(error.userMessage().startsWith(QStringLiteral("Не удалось прочитать список объектов «")))
            << error.userMessage().toStdString();
        EXPECT_TRUE(error.userMessage().contains(QStringLiteral("Переустановите программу")));
    }
}
