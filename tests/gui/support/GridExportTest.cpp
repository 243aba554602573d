/*
 * Checks saving a grid to a file, from the file dialog to the contents written. The fixture builds
 * a grouped tree with typed values, footers, a hidden column and a moved one; SaveGridAs then runs
 * with a queued file name and filter, and the file is read back with the parsers from
 * ExportReaders. The filter's index picks the format: 0 xlsx, 1 html, 2 txt, 3 csv, 4 xml. Names
 * and answers have to be queued before the call that uses them. The last tests look at the file
 * dialog alone, first through its hook and then as a real QFileDialog.
 */
#include "ExportReaders.h"
#include "GuiTestSupport.h"
#include "core/reports/TGridRoles.h"
#include "core/support/Money.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TGridExport.h"
#include "gui/support/TMessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace ExportReaders;

namespace {

// The text must be a valid amount, since the result is dereferenced without a check.
Money M(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// Stores the value itself and not its text, so that the export can tell dates and money from
// strings. The caller hands the item on to a model or a parent item, which then owns it.
QStandardItem* Typed(const QVariant& value) {
    auto* item = new QStandardItem;
    item->setData(value, Qt::EditRole);
    return item;
}

// An expenses grid grouped by category, the second group collapsed, a service column
// hidden and the amount column moved before the category.
class GridExportDialog : public ::testing::Test {
protected:
    GridExportDialog() {
        model.setHorizontalHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Статья"),
                                         QStringLiteral("Сумма"), QStringLiteral("Примечание"),
                                         QStringLiteral("Служебное")});
        AddGroup(QStringLiteral("Статья: Продукты"),
                 {{QDate(2008, 3, 15), QStringLiteral("Продукты"), M("1234.56"),
                   QStringLiteral("Хлеб, \"батон\"")},
                  {QDate(2008, 3, 16), QStringLiteral("Продукты"), M("0.0001"), QStringLiteral("Соль")}});
        AddGroup(QStringLiteral("Статья: Транспорт"),
                 {{QDate(2008, 4, 1), QStringLiteral("Транспорт"), M("-300"), QStringLiteral("Такси")}});
        // Set after both groups, because AddGroup adds each group's sum to total: 1234.56 + 0.0001
        // - 300 = 934.5601.
        model.setHeaderData(2, Qt::Horizontal, QVariant::fromValue(total), TGridRoles::FooterRole);
        model.setHeaderData(2, Qt::Horizontal, QStringLiteral(",0.00 р.;-,0.00 р."),
                            TGridRoles::FooterFormatRole);
        view.setModel(&model);
        // A tree view starts collapsed, so opening only the first group leaves the second closed.
        view.expand(model.index(0, 0));
        view.setColumnHidden(4, true);
        // The header has its sections only once the model is set. Moving visual section 2 to place
        // 1 changes the order on screen, while the amount stays column 2 in the model.
        view.header()->moveSection(2, 1);
    }

    struct Line {
        QDate day;
        QString article;
        Money amount;
        QString comment;
    };
    // Adds a caption row with the lines as its children. The group's footer is not a row of its
    // own in the model: the sum lies under FooterRole on the caption row's item in the amount
    // column.
    void AddGroup(const QString& caption, const QList<Line>& lines) {
        Money sum;
        auto* group = new QStandardItem(caption);
        for (const Line& line : lines) {
            // The fifth cell belongs to the hidden column, so its "x" should not be exported.
            group->appendRow({Typed(QDateTime(line.day, QTime(0, 0), Qt::UTC)), Typed(line.article),
                              Typed(QVariant::fromValue(line.amount)), Typed(line.comment),
                              Typed(QStringLiteral("x"))});
            sum += line.amount;
        }
        auto* sumItem = new QStandardItem;
        sumItem->setData(QVariant::fromValue(sum), TGridRoles::FooterRole);
        model.appendRow({group, new QStandardItem, sumItem, new QStandardItem, new QStandardItem});
        total += sum;
    }

    // The order on screen after the move, without the hidden column; every format is compared with
    // it.
    const QStringList shownCaptions = {QStringLiteral("Дата"), QStringLiteral("Сумма"),
                                       QStringLiteral("Статья"), QStringLiteral("Примечание")};
    TestSupport::Sandbox sandbox;
    TMessageBox::TestHook messages;
    TFileDialog::TestHook files;
    // Declared before the view, so that the view is destroyed first and never outlives its model.
    QStandardItemModel model;
    QTreeView view;
    Money total;
};

}  // namespace

TEST_F(GridExportDialog, AsksForAFileWithTheTitleAndTheFiveFormats) {
    files.QueueCancel();
    SaveGridAs(nullptr, QStringLiteral("Сохранить расходы как..."), &view);
    ASSERT_EQ(files.Dialogs().size(), 1);
    const TFileDialog::TestHook::Asked& asked = files.Dialogs().at(0);
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.options.caption, QStringLiteral("Сохранить расходы как..."));
    // The order of these filters is what the filter indexes in the other tests count on.
    EXPECT_EQ(asked.options.filter,
              QStringLiteral(
                  "Книга Microsoft Excel (*.xlsx);;Web-страница (*.html);;Форматированный текст (*.txt);;"
                  "Текст с разделителями (*.csv);;XML-документ (*.xml)"));
    EXPECT_EQ(asked.options.selectedFilter, 0);
    EXPECT_TRUE(asked.options.suffixFromFilter);
    EXPECT_TRUE(asked.options.createPrompt);
    EXPECT_TRUE(asked.options.folderMustExist);
    // Cancelling is not an error: no message appears and no file is left behind.
    EXPECT_TRUE(messages.Boxes().isEmpty());
    EXPECT_TRUE(QDir(sandbox.path(QString())).entryList({QStringLiteral("grid*")}).isEmpty());
}

// Each filter writes its own format under the typed name plus the filter's extension: the
// visible columns in the order shown, every row (the collapsed group too), the footers.
TEST_F(GridExportDialog, EachFilterWritesItsFormatWithEveryRow) {
    // In the same order as the dialog's filters, so that one index serves both.
    const QString extensions[] = {QStringLiteral("xlsx"), QStringLiteral("html"), QStringLiteral("txt"),
                                  QStringLiteral("csv"), QStringLiteral("xml")};
    for (int filter = 0; filter < 5; ++filter) {
        SCOPED_TRACE(extensions[filter].toStdString());
        const QString typed = sandbox.path(QStringLiteral("grid%1").arg(filter));
        files.QueueFileName(typed, filter);
        SaveGridAs(nullptr, QStringLiteral("Сохранить расходы как..."), &view);
        const QString path = typed + u'.' + extensions[filter];
        ASSERT_TRUE(QFile::exists(path));
        const QByteArray bytes = TestSupport::ReadAll(path);
        QStringList captions;
        QString everything;  // every text of the file, to find rows in
        switch (filter) {
            case 0: {
                const XlsxSheet sheet = ReadXlsx(path);
                for (int c = 0; c < 4; ++c)
                    captions << sheet.Text(1, c);
                EXPECT_EQ(sheet.Text(1, 4), QString());
                // Nine rows: 1 header, 2 caption of the first group, 3 and 4 its lines, 5 its
                // footer, 6 to 8 the second group in the same way, 9 the footer of the whole grid.
                // The cells below count rows from 1 and columns from 0.
                EXPECT_EQ(sheet.rowCount,
                          1 + 2 + 2 + 2 + 1 + 1);  // header, 2 groups with rows and footers, footer
                EXPECT_EQ(sheet.Text(6, 0), QStringLiteral("Статья: Транспорт"));
                EXPECT_EQ(sheet.Text(7, 3), QStringLiteral("Такси"));
                // Column 1 holds the amount because of the moved section. It is parsed back to
                // Money, so that the check is on the value and not on how it is written.
                EXPECT_EQ(Money::parse(sheet.Text(7, 1)), M("-300"));
                EXPECT_TRUE(sheet.At(7, 0)->IsDate());
                EXPECT_EQ(Money::parse(sheet.Text(9, 1)), total);
                EXPECT_TRUE(sheet.At(9, 1)->bold);
                break;
            }
            case 1: {
                const HtmlDocument html = ParseHtml(QString::fromUtf8(bytes));
                ASSERT_TRUE(html.error.isEmpty()) << html.error.toStdString();
                for (const HtmlCell& cell : html.rows.at(0).cells)
                    captions << cell.text;
                for (const HtmlRow& row : html.rows)
                    for (const HtmlCell& cell : row.cells)
                        everything += cell.text + u'|';
                break;
            }
            case 2: {
                const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
                // Splitting at white space works only because each shown caption is a single word.
                captions = lines.at(0).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
                everything = QString::fromUtf8(bytes);
                break;
            }
            case 3: {
                const CsvDocument csv = ParseCsv(QString::fromUtf8(bytes.mid(3)));
                ASSERT_TRUE(csv.error.isEmpty()) << csv.error.toStdString();
                EXPECT_TRUE(csv.allQuoted);
                captions = csv.records.at(0);
                // The same nine lines as in the sheet: header, captions, rows and footers.
                EXPECT_EQ(csv.records.size(), 9);
                for (const QStringList& record : csv.records)
                    everything += record.join(u'|') + u'\n';
                break;
            }
            case 4: {
                QDomDocument doc;
                ASSERT_TRUE(doc.setContent(bytes));
                const QDomNodeList columns = doc.elementsByTagName(QStringLiteral("column"));
                for (int c = 0; c < columns.size(); ++c)
                    captions << columns.at(c).toElement().attribute(QStringLiteral("caption"));
                everything = doc.toString();
                EXPECT_EQ(doc.elementsByTagName(QStringLiteral("group")).size(), 2);
                break;
            }
        }
        EXPECT_EQ(captions, shownCaptions);
        // The sheet was checked cell by cell and leaves everything empty, so the search covers
        // only the other four formats.
        if (filter != 0) {
            EXPECT_TRUE(everything.contains(QStringLiteral("Статья: Транспорт")));
            EXPECT_TRUE(everything.contains(QStringLiteral("Такси")));
            EXPECT_FALSE(everything.contains(QStringLiteral("Служебное")));
        }
    }
    EXPECT_TRUE(messages.Boxes().isEmpty());
}

TEST_F(GridExportDialog, TheChosenFilterDecidesTheFormatNotTheTypedExtension) {
    const QString path = sandbox.path(QStringLiteral("расходы.csv"));
    // Filter 0 is the Excel workbook, although the typed name ends in .csv. The name is kept as
    // typed, with no second extension, and the contents follow the filter.
    files.QueueFileName(path, 0);
    SaveGridAs(nullptr, QStringLiteral("Сохранить расходы как..."), &view);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".xlsx")));
    // An xlsx file is a zip archive, and those begin with "PK".
    EXPECT_TRUE(TestSupport::ReadAll(path).startsWith("PK"));
    EXPECT_EQ(ReadXlsx(path).Text(1, 1), QStringLiteral("Сумма"));
}

TEST_F(GridExportDialog, AFileThatCannotBeWrittenIsReported) {
    // An ordinary file stands where the path needs a folder, so creating anything below it fails
    // on every system.
    const QString notAFolder = sandbox.path(QStringLiteral("file"));
    TestSupport::WriteAll(notAFolder, "x");
    // One workbook and one text format, so that both ways of writing are seen to report a failure.
    for (int filter : {0, 3}) {
        // Boxes from the previous filter would otherwise add to the count of one expected below.
        messages.Clear();
        files.QueueFileName(notAFolder + QStringLiteral("/grid"), filter);
        SaveGridAs(nullptr, QStringLiteral("Сохранить расходы как..."), &view);
        ASSERT_EQ(messages.Boxes().size(), 1);
        const TMessageBox::Shown& box = messages.Boxes().at(0);
        EXPECT_EQ(box.caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        // Compared only up to the dot, since the extension depends on the filter.
        EXPECT_TRUE(box.text.startsWith(
            QStringLiteral("Не удалось сохранить файл «%1/grid.").arg(QDir::toNativeSeparators(notAFolder))))
            << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QStringLiteral("под другим именем")));
    }
    // The busy pointer must be taken back after a failure as well, or it would stay for the whole
    // program.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A flat table big enough for the progress window; rows the view hides are left out.
TEST(GridExportTable, BigTableWithHiddenRows) {
    TestSupport::Sandbox sandbox;
    TMessageBox::TestHook messages;
    TFileDialog::TestHook files;
    constexpr int kRows = 6000;
    QStandardItemModel model(kRows, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Номер"), QStringLiteral("Сумма")});
    for (int r = 0; r < kRows; ++r) {
        model.setData(model.index(r, 0), r + 1);
        // A unit is a ten-thousandth, so row 2 holds 20002 units, or 2.0002. The largest product,
        // 59995999, still fits an int.
        model.setData(model.index(r, 1), QVariant::fromValue(Money::fromUnits(r * 10001)));
    }
    QTableView view;
    view.setModel(&model);
    view.setRowHidden(1, true);
    const QString path = sandbox.path(QStringLiteral("big.csv"));
    files.QueueFileName(path, 3);
    SaveGridAs(nullptr, QStringLiteral("Сохранить таблицу как..."), &view);
    EXPECT_TRUE(messages.Boxes().isEmpty());
    const CsvDocument csv = ParseCsv(QString::fromUtf8(TestSupport::ReadAll(path).mid(3)));
    // The header plus all rows but the hidden one. No footer was set on this model, so no footer
    // record is expected.
    ASSERT_EQ(csv.records.size(), 1 + kRows - 1);
    EXPECT_EQ(csv.records.at(1), (QStringList{QStringLiteral("1"), QStringLiteral("0.00")}));
    // Row 1, with number 2, is hidden, so number 3 follows number 1 directly.
    EXPECT_EQ(csv.records.at(2), (QStringList{QStringLiteral("3"), QStringLiteral("2.0002")}));
    // The last row is r = 5999: 5999 * 10001 = 59995999 units.
    EXPECT_EQ(csv.records.last().at(1), QStringLiteral("5999.5999"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the busy pointer is gone again
}

TEST(GridExportFileDialog, TheChosenFiltersExtensionIsAdded) {
    // With several patterns the first one gives the extension, and a bare "*" gives none.
    const struct {
        const char* filter;
        const char* suffix;
    } suffixes[] = {{"Книга Microsoft Excel (*.xlsx)", "xlsx"},
                    {"Web-страница (*.html *.htm)", "html"},
                    {"Все файлы (*)", ""},
                    {"База данных Velunor (*.vdb)", "vdb"}};
    for (const auto& s : suffixes)
        EXPECT_EQ(TFileDialog::FilterSuffix(QString::fromUtf8(s.filter)), QString::fromUtf8(s.suffix))
            << s.filter;

    TFileDialog::TestHook files;
    TFileDialog::Options options;
    options.filter = QStringLiteral("Текст (*.txt);;XML-документ (*.xml)");
    // Differs from both filters' extensions, so a result shows which of the two rules produced it.
    options.defaultSuffix = QStringLiteral("dat");
    options.suffixFromFilter = true;
    options.selectedFilter = 1;
    // The queued answers are used up in this order, one for each call below.
    files.QueueFileName(QStringLiteral("/tmp/a"));  // the preselected filter
    files.QueueFileName(QStringLiteral("/tmp/b"), 0);
    files.QueueFileName(QStringLiteral("/tmp/c.csv"), 0);  // an extension typed stays
    files.QueueCancel();
    const TFileDialog::SaveChoice a = TFileDialog::ChooseSaveFile(options);
    EXPECT_EQ(a.fileName, QStringLiteral("/tmp/a.xml"));
    // No filter was queued with this name, so the index comes from selectedFilter.
    EXPECT_EQ(a.filterIndex, 1);
    const TFileDialog::SaveChoice b = TFileDialog::ChooseSaveFile(options);
    EXPECT_EQ(b.fileName, QStringLiteral("/tmp/b.txt"));
    EXPECT_EQ(b.filterIndex, 0);
    EXPECT_EQ(TFileDialog::ChooseSaveFile(options).fileName, QStringLiteral("/tmp/c.csv"));
    // A cancelled dialog is told apart by its empty file name.
    EXPECT_TRUE(TFileDialog::ChooseSaveFile(options).fileName.isEmpty());
    // Without suffixFromFilter the default suffix stays in force.
    options.suffixFromFilter = false;
    files.QueueFileName(QStringLiteral("/tmp/d"), 0);
    EXPECT_EQ(TFileDialog::GetSaveFileName(options), QStringLiteral("/tmp/d.dat"));
}

// The real dialog (offscreen): the extension follows the filter the user picks, and a file
// that does not exist yet is created only after a Yes; a No shows the dialog again.
TEST(GridExportFileDialog, TheRealDialogAddsTheChosenExtensionAndAsksBeforeCreating) {
    TestSupport::Sandbox sandbox;
    // Only message boxes are hooked here. TFileDialog has no hook in this test, so a real
    // QFileDialog opens.
    TMessageBox::TestHook messages;
    // The first answer sends the user back to the dialog, the second accepts the new file; with
    // these two the dialog must open exactly twice.
    messages.QueueAnswer(QMessageBox::No);
    messages.QueueAnswer(QMessageBox::Yes);
    TFileDialog::Options options;
    options.caption = QStringLiteral("Сохранить таблицу как...");
    options.filter = TGridExportFilters().join(QStringLiteral(";;"));
    options.directory = sandbox.path(QString());
    options.suffixFromFilter = true;
    options.createPrompt = true;

    int shown = 0;
    QStringList preselected;
    std::shared_ptr<bool> second;
    // Has to be a std::function, because the callback arms itself again for the second dialog and
    // so needs a name to refer to. It captures the locals by reference, and they live until
    // ChooseSaveFile has returned.
    std::function<void(QFileDialog*)> drive = [&](QFileDialog* dialog) {
        ++shown;
        preselected << dialog->selectedNameFilter();
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        types->setCurrentIndex(2);  // as a user picks "Форматированный текст (*.txt)"
        // setCurrentIndex does not emit the signals of a choice made by the user, so they are sent
        // by hand; the dialog would otherwise keep its old filter.
        emit types->activated(2);
        emit types->textActivated(types->currentText());
        dialog->selectFile(QStringLiteral("отчет"));
        // Armed before accept, because the second dialog opens within the same ChooseSaveFile
        // call. It is done only the first time, so that no callback is left waiting for a third
        // dialog.
        if (shown == 1)
            second = GuiTest::WhenShown<QFileDialog>(drive);
        // accept is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so QFileDialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();  // as the Save button does
    };
    auto first = GuiTest::WhenShown<QFileDialog>(drive);
    // Blocks until the second dialog is accepted and the question answered with Yes; everything in
    // drive happens inside this call.
    const TFileDialog::SaveChoice choice = TFileDialog::ChooseSaveFile(options);
    EXPECT_EQ(shown, 2);
    // No selectedFilter was set, so the dialog starts with the first filter, and the final index
    // of 2 can come only from the choice made in drive.
    EXPECT_EQ(preselected.value(0), QStringLiteral("Книга Microsoft Excel (*.xlsx)"));
    const QString expected = QDir(sandbox.path(QString())).filePath(QStringLiteral("отчет.txt"));
    EXPECT_EQ(choice.fileName, expected);
    EXPECT_EQ(choice.filterIndex, 2);
    // One question for each accepted dialog, and its text already shows the name with the added
    // extension.
    ASSERT_EQ(messages.Boxes().size(), 2);
    EXPECT_EQ(messages.Boxes().at(0).caption, QStringLiteral("Сохранить таблицу как..."));
    EXPECT_EQ(
        messages.Boxes().at(0).text,
        QStringLiteral("Файл «%1» не существует.\nСоздать его?").arg(QDir::toNativeSeparators(expected)));
    EXPECT_FALSE(QFile::exists(expected));  // the dialog only chooses
}
