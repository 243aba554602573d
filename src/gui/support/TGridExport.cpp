/*
 * Saves the grid a view shows to a file in the format the user picks. SaveGridAs asks for the
 * name, lets GridSourceOfView describe the visible columns and rows, and hands that source to
 * TGridWriter::Write; a TGridExportError from there becomes a message box. The filter index ties
 * the steps together: the dialog returns it, and it looks up the format in the same table the
 * dialog's filters were built from. For big grids the writer's progress callback drives a progress
 * window.
 */
#include "gui/support/TGridExport.h"

#include "core/reports/TGridExportError.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TfrmProcessIndicator.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

#include <iterator>
#include <optional>

namespace {

// From this many rows on the progress window is shown while the file is written.
constexpr qsizetype kProgressRows = 5000;

struct ExportFilter {
    const char* text;
    TGridWriter::Format format;
};

// The position in this table is the filter index, so text and format must stay paired. The first
// entry also serves any index out of range, and the pattern in brackets supplies the extension
// added to a typed name.
const ExportFilter kFilters[] = {
    {"Книга Microsoft Excel (*.xlsx)", TGridWriter::Format::Workbook},
    {"Web-страница (*.html)", TGridWriter::Format::Html},
    {"Форматированный текст (*.txt)", TGridWriter::Format::Text},
    {"Текст с разделителями (*.csv)", TGridWriter::Format::Csv},
    {"XML-документ (*.xml)", TGridWriter::Format::Xml},
};

// Null for other kinds of view, such as a list; GridSourceOfView then exports model column 0
// alone.
QHeaderView* ColumnHeader(QAbstractItemView& view) {
    if (auto* tree = qobject_cast<QTreeView*>(&view))
        return tree->header();
    if (auto* table = qobject_cast<QTableView*>(&view))
        return table->horizontalHeader();
    return nullptr;
}

// Shows the progress window for the time of the export and advances it by percent.
class ExportProgress {
public:
    // The callback stored in the options captures this object, so it must stay where it was built
    // and must not be called after Hide, which clears the indicator pointer.
    explicit ExportProgress(TGridWriteOptions& options) {
        m_indicator = frmProcessIndicator;
        if (!m_indicator) {
            m_own = std::make_unique<TfrmProcessIndicator>();
            m_indicator = m_own.get();
        }
        m_indicator->SetMessage(QStringLiteral("Сохранение таблицы..."));
        // The bar starts at step 1 and gains at most 100 more, which ends at 101.
        m_indicator->SetMaxSteps(101);
        m_indicator->SetStep(1);
        m_indicator->show();
        options.progress = [this](qsizetype done, qsizetype total) {
            // With 1500 of 6000 rows done this gives 25; if 24 was shown last, the bar moves by
            // one. Calls that do not raise the percentage leave the window alone, and an empty
            // total counts as finished.
            const int percent = total > 0 ? int(done * 100 / total) : 100;
            if (percent > m_percent) {
                m_indicator->StepBy(percent - m_percent);
                m_percent = percent;
            }
        };
    }
    ~ExportProgress() { Hide(); }
    // May be called twice, since the pointer is cleared. A window that belongs to the program is
    // only hidden; one made here is destroyed with this object.
    void Hide() {
        if (m_indicator)
            m_indicator->hide();
        m_indicator = nullptr;
    }

private:
    TfrmProcessIndicator* m_indicator = nullptr;
    std::unique_ptr<TfrmProcessIndicator> m_own;
    int m_percent = 0;
};

}  // namespace

QStringList TGridExportFilters() {
    QStringList filters;
    for (const ExportFilter& filter : kFilters)
        filters.append(QString::fromUtf8(filter.text));
    return filters;
}

TGridWriter::Format TGridExportFormat(int filterIndex) {
    if (filterIndex < 0 || filterIndex >= int(std::size(kFilters)))
        return kFilters[0].format;
    return kFilters[filterIndex].format;
}

// The row tests keep a pointer to the view, so the returned source must not outlive it. Null when
// the view has no model.
std::unique_ptr<TModelGridSource> GridSourceOfView(QAbstractItemView& view, const TGridExportColumns& given) {
    QAbstractItemModel* model = view.model();
    if (!model)
        return nullptr;
    QList<TModelGridSource::Column> columns;
    QHeaderView* header = ColumnHeader(view);
    const int charWidth = qMax(1, view.fontMetrics().averageCharWidth());
    if (header) {
        // Walks the columns in the order shown: if the user moved model column 2 to the front,
        // visual 0 gives logical 2 and that column is written first.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (logical < 0 || header->isSectionHidden(logical))
                continue;
            // A column the caller said nothing about gets a default entry. The section is set from
            // the header, whatever the caller's entry holds.
            TModelGridSource::Column column = given.value(logical);
            column.section = logical;
            // Pixels become characters, rounded to the nearest: 100 pixels at 7 per character give
            // (100 + 3) / 7 = 14. A longer caption given by the caller widens the column.
            column.widthChars =
                qMax(int(column.caption.size()), (header->sectionSize(logical) + charWidth / 2) / charWidth);
            columns.append(column);
        }
    } else {
        columns.append(TModelGridSource::Column{0, QString(), 0, {}});
    }

    TModelGridSource::Options options;
    options.root = view.rootIndex();
    if (auto* tree = qobject_cast<QTreeView*>(&view)) {
        options.rowHidden = [tree](int row, const QModelIndex& parent) {
            return tree->isRowHidden(row, parent);
        };
    } else if (auto* table = qobject_cast<QTableView*>(&view)) {
        options.rowHidden = [table](int row, const QModelIndex&) { return table->isRowHidden(row); };
    }
    return std::make_unique<TModelGridSource>(*model, columns, options);
}

void SaveGridAs(QWidget* parent, const QString& title, QAbstractItemView* view,
                const TGridExportColumns& columns) {
    if (!view || !view->model())
        return;
    TFileDialog::Options dialog;
    dialog.caption = title;
    dialog.filter = TGridExportFilters().join(QStringLiteral(";;"));
    dialog.selectedFilter = 0;
    dialog.suffixFromFilter = true;
    dialog.createPrompt = true;
    dialog.folderMustExist = true;
    const TFileDialog::SaveChoice choice =
        TFileDialog::ChooseSaveFile(dialog, parent ? parent : view->window());
    if (choice.fileName.isEmpty())
        return;

    // Built only after the dialog is accepted, so a cancelled export does not walk the columns.
    const std::unique_ptr<TModelGridSource> grid = GridSourceOfView(*view, columns);
    TGridWriteOptions options;
    options.title = QFileInfo(choice.fileName).completeBaseName();
    // An optional, because the progress object is built in place for big grids only and has to go
    // away before the error message.
    std::optional<ExportProgress> progress;
    if (grid->RowCount() >= kProgressRows)
        progress.emplace(options);
    try {
        TGridWriter::Write(*grid, TGridExportFormat(choice.filterIndex), choice.fileName, options);
    } catch (const TGridExportError& error) {
        // Takes the progress window down first, so that it does not stay up beside the message
        // box.
        progress.reset();
        ShowMessageBox(error.userMessage(), QStringLiteral("Ошибка"), QMessageBox::Critical);
    }
}
