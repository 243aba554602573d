/*
 * Presents a Qt item model, flat or a tree, as a numbered list of export rows with typed columns.
 * The constructor picks the role that values are read with, then lists the rows, then decides the
 * columns; the last step reads sample rows through ReadRow and so needs the first two done. The
 * row list is taken once, while cell values are fetched from the model each time ReadRow is
 * called. The model must therefore outlive this object and keep its rows in place until the last
 * read.
 */
#include "core/reports/TModelGridSource.h"

#include "core/data/TQueryModel.h"
#include "core/reports/TDisplayFormat.h"
#include "core/reports/TGridRoles.h"

#include <QAbstractProxyModel>
#include <QAbstractTableModel>

namespace {

// How many rows are looked at to learn the kind of a column the model does not declare.
constexpr int kRowsToLearnKinds = 256;

// Looks through a chain of proxies, such as a filter over a sorter, to the query model at the
// bottom. A model that is neither ends the search with null.
const TQueryModel* QueryModelBehind(const QAbstractItemModel* model) {
    while (model) {
        if (auto* query = qobject_cast<const TQueryModel*>(model))
            return query;
        auto* proxy = qobject_cast<const QAbstractProxyModel*>(model);
        model = proxy ? proxy->sourceModel() : nullptr;
    }
    return nullptr;
}

// An empty result means the cell tells nothing about its column, so DecideColumns goes on to the
// next row; null and the empty string both count as that.
std::optional<TExportColumnKind> KindOfValue(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (TDisplayFormat::IsMoneyValue(value))
        return TExportColumnKind::Money;
    if (TDisplayFormat::IsDateValue(value))
        return TExportColumnKind::DateTime;
    switch (value.metaType().id()) {
        case QMetaType::Bool:
            return TExportColumnKind::Boolean;
        case QMetaType::Double:
        case QMetaType::Float:
            return TExportColumnKind::Real;
        case QMetaType::QString:
            return value.toString().isEmpty() ? std::nullopt : std::optional(TExportColumnKind::Text);
        default:
            break;
    }
    if (TDisplayFormat::IsNumberValue(value))
        return TExportColumnKind::Integer;
    return TExportColumnKind::Text;
}

TExportColumnKind KindOfField(DbTypes::ColumnKind kind) {
    switch (kind) {
        case DbTypes::ColumnKind::Integer:
            return TExportColumnKind::Integer;
        case DbTypes::ColumnKind::Real:
            return TExportColumnKind::Real;
        case DbTypes::ColumnKind::Money:
            return TExportColumnKind::Money;
        case DbTypes::ColumnKind::DateTime:
            return TExportColumnKind::DateTime;
        case DbTypes::ColumnKind::Boolean:
            return TExportColumnKind::Boolean;
        default:
            return TExportColumnKind::Text;
    }
}

}  // namespace

TModelGridSource::TModelGridSource(QAbstractItemModel& model, const QList<Column>& columns,
                                   const Options& options)
    : m_model(model), m_options(options) {
    // A role set by the caller wins; otherwise a query model, even one behind proxies, is read
    // with its ValueRole. m_typedModel is stricter: it needs the query model itself, and then
    // CellValue tries no other role.
    if (options.valueRole >= 0)
        m_valueRole = options.valueRole;
    else if (QueryModelBehind(&model))
        m_valueRole = TQueryModel::ValueRole;
    m_typedModel = m_valueRole == TQueryModel::ValueRole && QueryModelBehind(&model) == &model;
    for (const Column& column : columns) {
        // Both lists run parallel to the given columns, so a written column number is not a model
        // column: with sections 3 and 0, written column 0 reads section 3.
        m_sections.append(column.section);
        m_valueTexts.append(column.valueTexts);
    }
    ListRows();
    DecideColumns(columns);
}

QList<TModelGridSource::Column> TModelGridSource::AllColumns(const QAbstractItemModel& model) {
    QList<Column> columns;
    for (int c = 0; c < model.columnCount(); ++c)
        columns.append(Column{c, QString(), 0, {}});
    return columns;
}

void TModelGridSource::FetchAll(const QModelIndex& parent) {
    // A lazy model's rowCount reports just the rows fetched so far, so this has to run before the
    // rows of a parent are counted.
    while (m_model.canFetchMore(parent))
        m_model.fetchMore(parent);
}

void TModelGridSource::ListRows() {
    const QModelIndex root = m_options.root;
    FetchAll(root);
    const int count = m_model.rowCount(root);
    // A table model has no child rows, which saves the scan below. Other models count as flat when
    // no top-level row has children.
    m_flat = qobject_cast<QAbstractTableModel*>(&m_model) != nullptr;
    if (!m_flat) {
        m_flat = true;
        for (int r = 0; r < count && m_flat; ++r) {
            const QModelIndex index = m_model.index(r, 0, root);
            if (!(m_model.flags(index) & Qt::ItemNeverHasChildren) && m_model.hasChildren(index))
                m_flat = false;
        }
    }
    if (m_flat) {
        m_flatCount = count;
        if (m_options.rowHidden) {
            // With five rows and row 2 hidden the list is 0, 1, 3, 4, and ReadRow(2) reads model
            // row 3. If nothing is hidden the list is dropped, and the swap gives its memory back,
            // which clear() would not do.
            for (int r = 0; r < count; ++r) {
                if (!m_options.rowHidden(r, root))
                    m_flatRows.push_back(r);
            }
            m_allFlatRows = int(m_flatRows.size()) == count;
            if (m_allFlatRows)
                std::vector<int>().swap(m_flatRows);
        }
    } else {
        Walk(root, 0);
    }
    // A footer value in one exported column is enough to add the grand footer, which RowCount then
    // counts as a last row.
    for (int section : m_sections) {
        const QVariant footer = m_model.headerData(section, Qt::Horizontal, TGridRoles::FooterRole);
        if (footer.isValid() && !footer.isNull())
            m_footer = true;
    }
}

// Lists the tree depth first: a group's caption, its contents, then its footer if it has one. A
// top-level group's caption, its leaves and its footer all get level 1, and a leaf outside groups
// gets level 0. A hidden group is skipped with everything under it.
void TModelGridSource::Walk(const QModelIndex& parent, int depth) {
    FetchAll(parent);
    const int count = m_model.rowCount(parent);
    for (int r = 0; r < count; ++r) {
        if (m_options.rowHidden && m_options.rowHidden(r, parent))
            continue;
        const QModelIndex index = m_model.index(r, 0, parent);
        if (m_model.hasChildren(index)) {
            m_entries.push_back(Entry{index, TExportRow::Kind::GroupHeader, depth + 1});
            Walk(index, depth + 1);
            if (HasGroupFooter(index))
                m_entries.push_back(Entry{index, TExportRow::Kind::GroupFooter, depth + 1});
        } else {
            m_entries.push_back(Entry{index, TExportRow::Kind::Data, depth});
        }
    }
}

bool TModelGridSource::HasGroupFooter(const QModelIndex& group) const {
    for (int section : m_sections) {
        const QVariant value = m_model.data(group.siblingAtColumn(section), TGridRoles::FooterRole);
        if (value.isValid() && !value.isNull())
            return true;
    }
    return false;
}

void TModelGridSource::DecideColumns(const QList<Column>& columns) {
    // Proxies are not looked through here: FieldKind and FieldName are given section numbers of
    // m_model, and a proxy may number its columns differently from the query model.
    const TQueryModel* query = qobject_cast<const TQueryModel*>(&m_model);
    std::vector<std::optional<TExportColumnKind>> kinds(size_t(columns.size()));
    int undecided = 0;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const int section = columns.at(c).section;
        const QVariant declared = m_model.headerData(section, Qt::Horizontal, TGridRoles::ColumnKindRole);
        if (!columns.at(c).valueTexts.isEmpty())
            kinds[size_t(c)] = TExportColumnKind::Text;
        else if (declared.isValid())
            kinds[size_t(c)] = TExportColumnKind(declared.toInt());
        else if (query)
            kinds[size_t(c)] = KindOfField(query->FieldKind(section));
        else
            ++undecided;
    }
    // Learn the rest from the first rows that have values.
    TExportRow row;
    // Group captions among the first 256 rows use up the limit too, though only data rows are
    // examined. The search stops early once no column is undecided, and a column still without a
    // kind becomes Text.
    const qsizetype rows = qMin<qsizetype>(RowCount(), kRowsToLearnKinds);
    for (qsizetype i = 0; i < rows && undecided > 0; ++i) {
        ReadRow(i, row);
        if (row.kind != TExportRow::Kind::Data)
            continue;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (kinds[size_t(c)])
                continue;
            if (auto kind = KindOfValue(row.Value(c))) {
                kinds[size_t(c)] = kind;
                --undecided;
            }
        }
    }
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const Column& given = columns.at(c);
        TExportColumn column;
        column.caption = given.caption.isEmpty()
                             ? m_model.headerData(given.section, Qt::Horizontal, Qt::DisplayRole).toString()
                             : given.caption;
        column.name = m_model.headerData(given.section, Qt::Horizontal, TGridRoles::FieldNameRole).toString();
        if (column.name.isEmpty() && query)
            column.name = query->FieldName(given.section);
        column.kind = kinds[size_t(c)].value_or(TExportColumnKind::Text);
        column.displayFormat =
            m_model.headerData(given.section, Qt::Horizontal, TGridRoles::DisplayFormatRole).toString();
        column.footerFormat =
            m_model.headerData(given.section, Qt::Horizontal, TGridRoles::FooterFormatRole).toString();
        column.widthChars = given.widthChars;
        m_columns.append(column);
    }
}

qsizetype TModelGridSource::RowCount() const {
    const qsizetype rows =
        m_flat ? (m_allFlatRows ? m_flatCount : qsizetype(m_flatRows.size())) : qsizetype(m_entries.size());
    return rows + (m_footer ? 1 : 0);
}

QVariant TModelGridSource::CellValue(const QModelIndex& index) const {
    QVariant value = m_model.data(index, m_valueRole);
    if (m_typedModel)
        return value;  // an invalid typed value is a null, whatever the display says
    // Each further role is tried only while there is no valid value. An empty display text counts
    // as none, so a cell that shows nothing but a check box reaches the check state and becomes a
    // boolean; a partly checked one gives false.
    if (!value.isValid() && m_valueRole != Qt::EditRole)
        value = m_model.data(index, Qt::EditRole);
    if (!value.isValid()) {
        value = m_model.data(index, Qt::DisplayRole);
        if (value.metaType().id() == QMetaType::QString && value.toString().isEmpty())
            value = QVariant();
    }
    if (!value.isValid()) {
        const QVariant check = m_model.data(index, Qt::CheckStateRole);
        if (check.isValid())
            value = QVariant(check.toInt() == Qt::Checked);
    }
    return value;
}

QVariant TModelGridSource::WrittenValue(qsizetype column, const QModelIndex& index) const {
    QVariant value = CellValue(index);
    const QHash<qlonglong, QString>& texts = m_valueTexts.at(column);
    if (texts.isEmpty() || !value.isValid())
        return value;
    // With texts for 1 and 2, the value 2 becomes its text while 7 stays the number 7.
    bool isNumber = false;
    const qlonglong number = value.toLongLong(&isNumber);
    if (isNumber) {
        if (auto it = texts.constFind(number); it != texts.constEnd())
            return it.value();
    }
    return value;
}

// Takes the first text that is not empty: the caption role, the group's own display text, then
// that of each column from 1 on. If all are empty, so is the caption.
QString TModelGridSource::GroupCaption(const QModelIndex& group) const {
    QString caption = m_model.data(group, TGridRoles::GroupCaptionRole).toString();
    if (caption.isEmpty())
        caption = m_model.data(group, Qt::DisplayRole).toString();
    for (int c = 1; caption.isEmpty() && c < m_model.columnCount(group.parent()); ++c)
        caption = m_model.data(group.siblingAtColumn(c), Qt::DisplayRole).toString();
    return caption;
}

// Overwrites the whole row, since callers reuse one object. i must lie in 0 to RowCount() - 1:
// there is no range check, and a number past the end is read as the grand footer.
void TModelGridSource::ReadRow(qsizetype i, TExportRow& row) const {
    const qsizetype columns = m_sections.size();
    row.text.clear();
    row.values.resize(columns);
    const qsizetype rows = RowCount() - (m_footer ? 1 : 0);
    if (i >= rows) {  // the grand footer
        row.kind = TExportRow::Kind::Footer;
        row.level = 0;
        for (qsizetype c = 0; c < columns; ++c)
            row.values[c] = m_model.headerData(m_sections.at(c), Qt::Horizontal, TGridRoles::FooterRole);
        return;
    }
    if (m_flat) {
        const int r = m_allFlatRows ? int(i) : m_flatRows[size_t(i)];
        row.kind = TExportRow::Kind::Data;
        row.level = 0;
        for (qsizetype c = 0; c < columns; ++c)
            row.values[c] = WrittenValue(c, m_model.index(r, m_sections.at(c), m_options.root));
        return;
    }
    const Entry& entry = m_entries[size_t(i)];
    row.kind = entry.kind;
    row.level = entry.level;
    switch (entry.kind) {
        case TExportRow::Kind::GroupHeader:
            row.text = GroupCaption(entry.index);
            for (qsizetype c = 0; c < columns; ++c)
                row.values[c] = QVariant();
            break;
        case TExportRow::Kind::GroupFooter:
            // Sums bypass WrittenValue, or a sum that equals a code would turn into that code's
            // text.
            for (qsizetype c = 0; c < columns; ++c)
                row.values[c] =
                    m_model.data(entry.index.siblingAtColumn(m_sections.at(c)), TGridRoles::FooterRole);
            break;
        default:
            for (qsizetype c = 0; c < columns; ++c)
                row.values[c] = WrittenValue(c, entry.index.siblingAtColumn(m_sections.at(c)));
            break;
    }
}
