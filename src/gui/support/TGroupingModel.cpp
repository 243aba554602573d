/*
 * Presents a flat query model as a tree: while grouped, the top level holds one row per run of
 * equal values and each group's source rows sit below it; ungrouped, rows pass straight through,
 * with an optional pending row at the end. Grouping works by reordering and requerying the source,
 * whose reset signals then rebuild the groups. Sums per group come from SQL, from run sums
 * gathered by the source, or from the rows in memory, while grid totals are computed on demand.
 * Indexes, sums and row mapping all rest on the groups being consecutive source rows without gaps.
 */
#include "gui/support/TGroupingModel.h"

#include "core/data/TQueryModel.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbError.h"
#include "core/reports/TGridRoles.h"

#include <QFont>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace {

// A source this small is summed from its rows when SQL cannot sum a column.
constexpr int kRowsSummedInMemory = 20000;

// Decides where one group ends and the next begins. A null and an invalid value count as the same,
// so all empty rows form one group, and neither equals a real value.
bool SameValue(const QVariant& a, const QVariant& b) {
    const bool nullA = !a.isValid() || a.isNull();
    const bool nullB = !b.isValid() || b.isNull();
    if (nullA || nullB)
        return nullA == nullB;
    // Two amounts are compared as Money, by that type's own equality, before the general variant
    // comparison gets a chance.
    if (a.metaType() == QMetaType::fromType<Money>() && b.metaType() == QMetaType::fromType<Money>())
        return a.value<Money>() == b.value<Money>();
    return a == b;
}

// The format of a sum in a currency of its own, as the main currency's is made.
QString CurrencyFormat(const QString& shortTitle) {
    // The pattern has two halves, the second with a minus, and the single arg() call fills %1 in
    // both: "EUR" gives ",0.00 EUR;-,0.00 EUR".
    return QStringLiteral(",0.00 %1;-,0.00 %1").arg(shortTitle);
}

}  // namespace

TGroupingModel::TGroupingModel(QObject* parent) : QAbstractItemModel(parent) {}

// Everything happens inside one model reset, so views drop their old indexes before the source
// changes. The model does not take ownership here; it only listens to the source's signals.
void TGroupingModel::SetSource(TQueryModel* source) {
    beginResetModel();
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    // A grouping names a field of the former source, so a new source starts ungrouped.
    m_groupField.clear();
    m_groups.clear();
    if (m_source) {
        // The reset opened here stays open until the modelReset handler below has rebuilt the
        // groups. Views thus never see new source rows through old group boundaries.
        connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(m_source, &QAbstractItemModel::modelReset, this, [this] {
            // Cached totals, group sums and their formats describe the rows before the reset, so
            // they go before anything is read again.
            m_footerValid = false;
            m_groupFooters.clear();
            m_groupFormats.clear();
            // When the groups cannot be read the grouping is dropped within the same reset, and
            // the grid shows plain rows. GroupBy() notices this through IsGrouped().
            if (IsGrouped() && !ReadGroups()) {
                m_groupField.clear();
                m_groups.clear();
                m_groupFooters.clear();
                m_groupFormats.clear();
            }
            endResetModel();
        });
        // A changed cell can alter sums as well as its own text, so footers are renewed first and
        // the change is then translated into this model's indexes.
        connect(m_source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    if (HasFooters()) {
                        m_footerValid = false;
                        if (IsGrouped())
                            ReadGroupFooters();
                        // Grid totals are served through headerData(), which makes this the signal
                        // that gets them repainted.
                        emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
                    }
                    if (!IsGrouped()) {
                        emit dataChanged(index(topLeft.row(), topLeft.column()),
                                         index(bottomRight.row(), bottomRight.column()));
                        return;
                    }
                    // One source range may span several groups, and a dataChanged range must stay
                    // under one parent, so it is cut at group borders. With groups {0,3} and
                    // {3,2}, a change of source rows 2 to 3 is sent as row 2 of the first group
                    // and row 0 of the second.
                    for (size_t g = 0; g < m_groups.size(); ++g) {
                        const Group& group = m_groups[g];
                        const int first = std::max(topLeft.row(), group.first);
                        const int last = std::min(bottomRight.row(), group.first + group.count - 1);
                        if (first <= last)
                            emit dataChanged(
                                createIndex(first - group.first, topLeft.column(), quintptr(g + 1)),
                                createIndex(last - group.first, bottomRight.column(), quintptr(g + 1)));
                    }
                });
        connect(m_source, &QAbstractItemModel::headerDataChanged, this,
                &QAbstractItemModel::headerDataChanged);
        // A source that goes away leaves an empty grid behind, not a dangling one.
        connect(m_source, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_groupField.clear();
            m_groups.clear();
            endResetModel();
        });
    }
    endResetModel();
}

// An empty field ends the grouping. Otherwise the order is handed to the source and the groups are
// built by the reset that its Requery() causes. False means the list was left, or put back,
// without the requested grouping.
bool TGroupingModel::GroupBy(const QString& field, Qt::SortOrder order) {
    if (field.isEmpty()) {
        if (!IsGrouped())
            return true;
        beginResetModel();
        m_groupField.clear();
        m_groups.clear();
        m_groupFooters.clear();
        m_groupFormats.clear();
        // Withdrawn before the Requery() below, so that query no longer gathers run lengths and
        // sums nobody uses.
        if (m_source)
            m_source->SetRunsWanted(false);
        endResetModel();
        // The rows go back to the order they had before the grouping.
        if (m_source) {
            m_source->SetOrder(m_withinField, m_withinOrder);
            m_source->Requery();
        }
        return true;
    }
    // Checked before any state changes, so a refused field leaves the present grouping and order
    // untouched.
    if (!m_source || !CanGroupBy(m_source->FieldIndex(field)))
        return false;
    // Within each group the rows keep the order the list had (by date, say).
    QString within = m_source->OrderField();
    Qt::SortOrder withinOrder = m_source->OrderDirection();
    // While grouped, the source's first order field is the group field itself. Regrouping
    // therefore reuses the remembered order: a list sorted by date, grouped by one column and then
    // by another, still keeps dates in order within the groups.
    if (IsGrouped()) {
        within = m_withinField;
        withinOrder = m_withinOrder;
    }
    m_withinField = within;
    m_withinOrder = withinOrder;
    // Stored under the name the source gives the column, whatever spelling the caller used. It
    // must be set before Requery(), because the reset handler reads the groups by it.
    m_groupField = m_source->FieldName(m_source->FieldIndex(field));
    m_groupOrder = order;
    m_source->SetOrder(m_groupField, order, within, withinOrder);
    // The sums are requested ahead of the query so that they can be gathered along with the runs;
    // GroupSumsFromRuns() later asks for them with the same requests.
    m_source->SetRunsWanted(true, RunSumRequests());
    // Without rows there is nothing to group yet. The field and order are kept, and true here
    // means accepted, not that groups exist.
    if (!m_source->IsOpen()) {
        beginResetModel();
        m_groups.clear();
        endResetModel();
        return true;  // the groups are read when the rows are
    }
    try {
        m_source->Requery();  // the reset reads the groups
    } catch (const DbError&) {
        // A failed query is undone by ungrouping, which restores the order within groups as the
        // list's order and queries again.
        GroupBy(QString());
        return false;
    }
    // Requery() may succeed while its reset handler could not form groups and cleared the field;
    // the result then is false.
    return IsGrouped();
}

bool TGroupingModel::CanGroupBy(int column) const {
    return m_source && m_source->CanOrderBy(column);
}

// While grouped, only the group column can be sorted, which turns the order of the groups. Any
// other sort would break up the runs of equal values.
bool TGroupingModel::CanSortBy(int column) const {
    if (!m_source)
        return false;
    if (IsGrouped())
        return FieldOf(column).compare(m_groupField, Qt::CaseInsensitive) == 0;
    return m_source->CanOrderBy(column);
}

// Supplies the grouping expression together with its order, for example "x ORDER BY x DESC" for an
// expression x. The order matters because results are matched to groups by position, not by value.
QString TGroupingModel::GroupClause() const {
    const QString group = m_source->SqlExpression(m_source->FieldIndex(m_groupField));
    const QString direction =
        m_groupOrder == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    // The same order as the source's rows: each group is a run of consecutive rows.
    return group + QStringLiteral(" ORDER BY ") + group + direction;
}

// Turns the registered footers into column numbers, with -1 for no scale or no currency. A footer
// whose named scale field is not found is left out, since its amounts would otherwise be added
// unconverted; a currency field that is not found merely turns off sums in the group's own
// currency.
std::vector<TGroupingModel::SummedFooter> TGroupingModel::SummedFooters() const {
    std::vector<SummedFooter> summed;
    for (auto it = m_footers.cbegin(); it != m_footers.cend(); ++it) {
        const int column = m_source->FieldIndex(it.key());
        const int field = m_source->FieldIndex(it->groupField);
        const int scale = it->groupScaleField.isEmpty() ? -1 : m_source->FieldIndex(it->groupScaleField);
        const int currency =
            it->groupCurrencyField.isEmpty() ? -1 : m_source->FieldIndex(it->groupCurrencyField);
        if (column >= 0 && field >= 0 && (scale >= 0 || it->groupScaleField.isEmpty()))
            summed.push_back({column, field, it->groupField, scale, currency});
    }
    return summed;
}

// Row g of the result belongs to group g, so the rows must come in the order of GroupClause().
// firstValue skips leading columns: 1 when COUNT(*) stands first, 0 when the row holds sums alone.
void TGroupingModel::StoreGroupSums(const std::vector<SummedFooter>& summed, const QList<QVariantList>& rows,
                                    int firstValue) {
    for (size_t g = 0; g < m_groups.size() && g < size_t(rows.size()); ++g) {
        for (size_t k = 0; k < summed.size(); ++k) {
            const QVariant sum = rows.at(qsizetype(g)).value(firstValue + int(k));
            // SQL gives NULL for a group without values; its footer cell stays empty instead of
            // showing zero.
            if (sum.isNull() || !sum.isValid())
                continue;
            // A Money column arrives as a whole number of units and is rebuilt from that, so it
            // never passes through a double.
            m_groupFooters.set(g, summed[k].column,
                               m_source->FieldKind(summed[k].field) == DbTypes::ColumnKind::Money
                                   ? QVariant::fromValue(Money::fromUnits(sum.toLongLong()))
                                   : QVariant(sum.toDouble()),
                               m_groups.size());
        }
    }
}

// Chooses the cheapest reliable way to find the groups and fills their footers too. It emits no
// signals, because it runs inside the source's reset. False tells the handler to give up the
// grouping.
bool TGroupingModel::ReadGroups() {
    m_groups.clear();
    m_groupFooters.clear();
    m_groupFormats.clear();
    // A closed source is not a failure: the field is kept and the groups are read at the reset
    // that brings rows.
    if (!m_source || !m_source->IsOpen())
        return true;
    if (m_source->OrdersInMemory()) {
        // Ordered by the program: the groups are the runs of equal values.
        ReadGroupsFromRows();
        ReadGroupFooters();
        return true;
    }
    // Runs counted by the source spare an extra query, but they fit only if the source is ordered
    // by the very field being grouped.
    if (m_source->HasOrderRuns() && m_source->OrderField().compare(m_groupField, Qt::CaseInsensitive) == 0) {
        ReadGroupsFromRuns();
        return true;
    }
    if (m_source->SqlExpression(m_source->FieldIndex(m_groupField)).isEmpty())
        return false;  // too many rows to order by a column computed in the program
    // The group sizes and the group footers come from one pass over the rows when SQL can
    // sum every footer's column; the other footers are read on their own.
    std::vector<SummedFooter> summed;
    std::vector<SummedFooter> others;
    for (const SummedFooter& footer : SummedFooters()) {
        // Only a sum needing no rate, no currency check and no computed column fits the shared
        // query, which yields one row per group. A scaled footer needs a row per group and rate.
        const bool plain =
            footer.scale < 0 && footer.currency < 0 && !m_source->SqlExpression(footer.field).isEmpty();
        (plain ? summed : others).push_back(footer);
    }
    QString select = QStringLiteral("COUNT(*)");
    for (const SummedFooter& footer : summed)
        select += QStringLiteral(", SUM(%1)").arg(m_source->SqlExpression(footer.field));
    QList<QVariantList> rows;
    bool footersRead = true;
    try {
        rows = m_source->Aggregate(select, GroupClause());
    } catch (const DbError&) {
        // One sum that SQL cannot form should not cost the whole grouping, so the counts are tried
        // again alone. With no sums in the first query the second would be identical, and there is
        // no point in repeating it.
        if (summed.empty())
            return false;
        footersRead = false;
        try {
            rows = m_source->Aggregate(QStringLiteral("COUNT(*)"), GroupClause());
        } catch (const DbError&) {
            return false;
        }
    }
    // Running start of the next group: counts 3 and 2 give {0,3} and {3,2} and leave first at 5,
    // which must equal the source's row count.
    int first = 0;
    for (const QVariantList& row : rows) {
        const int count = row.value(0).toInt();
        m_groups.push_back({first, count});
        first += count;
    }
    if (first != m_source->RowCount()) {  // the rows changed in between: no reliable groups
        m_groups.clear();
        return false;
    }
    if (!footersRead) {
        // Each footer is now queried separately, so the one that failed the shared query does not
        // take the others with it.
        ReadGroupFooters();
        return true;
    }
    StoreGroupSums(summed, rows, 1);
    for (const SummedFooter& footer : others)
        ReadGroupFooter(footer);
    return true;
}

// Turns run lengths into groups by a running start. Footers whose sums did not come with the runs
// are read one at a time afterwards, when the groups they are matched against are complete.
void TGroupingModel::ReadGroupsFromRuns() {
    int first = 0;
    for (int count : m_source->OrderRuns()) {
        m_groups.push_back({first, count});
        first += count;
    }
    for (const SummedFooter& footer : SummedFooters())
        if (!GroupSumsFromRuns(footer))
            ReadGroupFooter(footer);
}

// Describes the sums the source should gather per run; an empty value field means the footer
// cannot be served this way. Scaled amounts are requested split by the lookup key behind the rate,
// so the rate can be applied afterwards.
TQueryModel::RunSumRequest TGroupingModel::RunSumRequestOf(const SummedFooter& footer) const {
    if (footer.currency >= 0 || m_source->FieldKind(footer.field) != DbTypes::ColumnKind::Money)
        return {};
    if (footer.scale < 0)
        return {footer.name, QString()};
    const QString by = m_source->LookupKeyColumn(m_source->FieldName(footer.scale));
    return by.isEmpty() ? TQueryModel::RunSumRequest() : TQueryModel::RunSumRequest{footer.name, by};
}

// Collects the requests for SetRunsWanted(), leaving out footers that cannot be summed by run.
std::vector<TQueryModel::RunSumRequest> TGroupingModel::RunSumRequests() const {
    std::vector<TQueryModel::RunSumRequest> requests;
    if (!m_source)
        return requests;
    for (const SummedFooter& footer : SummedFooters())
        if (TQueryModel::RunSumRequest request = RunSumRequestOf(footer); !request.value.isEmpty())
            requests.push_back(request);
    return requests;
}

// Fills one footer for all groups from sums the source already holds. False is returned before
// anything is stored, so the caller can read the footer another way without leftovers.
bool TGroupingModel::GroupSumsFromRuns(const SummedFooter& footer) {
    const TQueryModel::RunSumRequest request = RunSumRequestOf(footer);
    if (request.value.isEmpty())
        return false;
    const TQueryModel::RunSums* runs = m_source->RunSumsOf(request.value, request.by);
    // Parts are matched to groups by position, so a different number of entries makes them
    // unusable.
    if (!runs || runs->size() != m_groups.size())
        return false;
    const QString scaleField = footer.scale >= 0 ? m_source->FieldName(footer.scale) : QString();
    // Each key's rate is looked up once per grouping, not once per group.
    std::unordered_map<qint64, std::optional<double>> rates;
    // A key without a rate is remembered as well, as an empty optional, so it is not looked up
    // again for each group.
    auto rateOf = [&](qint64 key) {
        auto known = rates.find(key);
        if (known == rates.end()) {
            const QVariant scale = m_source->LookupValue(scaleField, key);
            std::optional<double> rate;
            if (scale.isValid() && !scale.isNull())
                rate = scale.toDouble();
            known = rates.emplace(key, rate).first;
        }
        return known->second;
    };
    // Exact per rate, converted once per rate, as the footers are.
    std::vector<std::pair<double, Money>> perRate;
    for (size_t g = 0; g < m_groups.size(); ++g) {
        const std::span<const TQueryModel::PartSum> parts = (*runs)[g];
        perRate.clear();
        bool tooLarge = false;
        bool any = false;
        // Overflow is caught per group: one sum that is too large marks its own cell and the loop
        // goes on with the next group.
        try {
            for (const TQueryModel::PartSum& part : parts) {
                double rate = 1.0;
                if (!scaleField.isEmpty()) {
                    const std::optional<double> known = part.by ? rateOf(*part.by) : std::nullopt;
                    if (!known)
                        continue;  // a row without a rate has no value in the main currency
                    rate = *known;
                }
                any = true;
                // Tested after the rate, so an overflowing part that has no rate is skipped like
                // any other and does not spoil the group's sum.
                if (part.overflow)
                    throw std::overflow_error("group sum out of range");
                auto same = std::find_if(perRate.begin(), perRate.end(),
                                         [rate](const auto& entry) { return entry.first == rate; });
                if (same == perRate.end())
                    perRate.emplace_back(rate, part.sum);
                else
                    same->second += part.sum;
            }
            // No usable part means an empty cell, which differs from a real sum of zero.
            if (!any)
                continue;
            Money sum;
            for (const auto& [rate, amount] : perRate) {
                // Amounts without a scale field are added as they stand, with no pass through a
                // floating-point rate.
                if (scaleField.isEmpty()) {
                    sum += amount;
                    continue;
                }
                const std::optional<Money> converted = amount.tryScaled(rate);
                if (!converted)
                    throw std::overflow_error("converted sum out of range");
                sum += *converted;
            }
            m_groupFooters.set(g, footer.column, QVariant::fromValue(sum), m_groups.size());
        } catch (const std::overflow_error&) {
            tooLarge = true;
        }
        if (tooLarge)
            m_groupFooters.set(g, footer.column, QVariant(kSumTooLarge), m_groups.size());
    }
    return true;
}

// Starts a new group whenever the value differs from the previous row's. It relies on the source
// being ordered by the group field, as equal values lying apart would form separate groups. Values
// A, A, B give {0,2} and {2,1}.
void TGroupingModel::ReadGroupsFromRows() {
    const int column = m_source->FieldIndex(m_groupField);
    QVariant current;
    for (int row = 0; row < m_source->RowCount(); ++row) {
        const QVariant value = m_source->Value(row, column);
        if (m_groups.empty() || !SameValue(value, current)) {
            // The count starts at 0 because the increment below also counts the row that opens the
            // group.
            m_groups.push_back({row, 0});
            current = value;
        }
        ++m_groups.back().count;
    }
}

// Sums in SQL by group and rate, then converts each partial sum here. Every false return comes
// before the first stored cell, so the caller may fall back to summing rows.
bool TGroupingModel::ReadScaledGroupSums(const SummedFooter& footer) {
    const QString group = m_source->SqlExpression(m_source->FieldIndex(m_groupField));
    const QString scale = m_source->SqlExpression(footer.scale);
    const QString value = m_source->SqlExpression(footer.field);
    if (group.isEmpty() || scale.isEmpty() || value.isEmpty() || m_source->OrdersInMemory())
        return false;
    QList<QVariantList> rows;
    try {
        // Only the group is ordered; rates within a group may come in any order, since their
        // converted sums are simply added.
        rows = m_source->Aggregate(
            group + QStringLiteral(", ") + scale + QStringLiteral(", SUM(") + value + QLatin1Char(')'),
            group + QStringLiteral(", ") + scale + QStringLiteral(" ORDER BY ") + group +
                (m_groupOrder == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
    } catch (const DbError&) {
        return false;
    }
    // The rows come group by group in the groups' order, one row per rate within a group.
    int g = -1;
    QVariant current;
    std::vector<std::optional<Money>> sums(m_groups.size());
    std::vector<bool> tooLarge(m_groups.size(), false);
    for (const QVariantList& row : rows) {
        const QVariant key = row.value(0);
        // Nulls are compared separately so that the rows of the empty group stay together and are
        // kept apart from a real value.
        if (g < 0 || key.isNull() != current.isNull() || (!key.isNull() && key != current)) {
            ++g;
            current = key;
        }
        // More keys than groups means the result does not match the groups in hand, so none of it
        // is used.
        if (size_t(g) >= m_groups.size())
            return false;
        // Skipped only after g has moved on: a group without any rated amount must still take its
        // place, or later sums would land one group too early.
        if (row.value(2).isNull() || row.value(1).isNull())
            continue;
        const std::optional<Money> converted =
            Money::fromUnits(row.value(2).toLongLong()).tryScaled(row.value(1).toDouble());
        try {
            if (!converted)
                throw std::overflow_error("converted sum out of range");
            sums[size_t(g)] = sums[size_t(g)].value_or(Money()) + *converted;
        } catch (const std::overflow_error&) {
            tooLarge[size_t(g)] = true;
        }
    }
    if (size_t(g + 1) != m_groups.size() && !rows.isEmpty())
        return false;
    // Stored only once the number of groups has been confirmed. The overflow mark is tested first
    // because a partial sum may exist beside it.
    for (size_t k = 0; k < m_groups.size(); ++k) {
        if (tooLarge[k])
            m_groupFooters.set(k, footer.column, QVariant(kSumTooLarge), m_groups.size());
        else if (sums[k])
            m_groupFooters.set(k, footer.column, QVariant::fromValue(*sums[k]), m_groups.size());
    }
    return true;
}

// Binary search for the last group starting at or before the row; it needs groups sorted by start.
// With {0,3} and {3,2}, row 3 gives group 1, while row 5 lies past the end and gives -1.
int TGroupingModel::GroupOfSourceRow(int row) const {
    auto it = std::upper_bound(m_groups.begin(), m_groups.end(), row,
                               [](int r, const Group& g) { return r < g.first; });
    if (it == m_groups.begin())
        return -1;
    const int g = int(it - m_groups.begin()) - 1;
    return row < m_groups[size_t(g)].first + m_groups[size_t(g)].count ? g : -1;
}

// Internal id 0 marks every top-level index, plain rows included, so the grouping state has to be
// checked along with it.
bool TGroupingModel::IsGroupRow(const QModelIndex& index) const {
    return IsGrouped() && index.isValid() && index.model() == this && index.internalId() == 0;
}

// Maps an index to its source row, or -1 for group rows, the pending row and indexes of another
// model. With groups {0,3} and {3,2}, row 1 under the second group is source row 3 + 1 = 4.
int TGroupingModel::SourceRowOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || !m_source)
        return -1;
    if (!IsGrouped())
        return index.row() < m_source->RowCount() ? index.row() : -1;
    if (index.internalId() == 0)
        return -1;
    const size_t g = size_t(index.internalId() - 1);
    return g < m_groups.size() ? m_groups[g].first + index.row() : -1;
}

// Inverse of SourceRowOf(): the row becomes relative to its group's start, and the group is stored
// as id g + 1.
QModelIndex TGroupingModel::IndexOfSourceRow(int row, int column) const {
    if (!m_source || row < 0 || row >= m_source->RowCount())
        return QModelIndex();
    if (!IsGrouped())
        return index(row, column);
    const int g = GroupOfSourceRow(row);
    if (g < 0)
        return QModelIndex();
    return createIndex(row - m_groups[size_t(g)].first, column, quintptr(g + 1));
}

QString TGroupingModel::FieldOf(int column) const {
    return m_source ? m_source->FieldName(column) : QString();
}

void TGroupingModel::SetCaptionColumn(int column) {
    if (column == m_captionColumn)
        return;
    m_captionColumn = column;
    // The caption leaves one column and appears in another, so all columns of every group row are
    // repainted.
    if (IsGrouped() && !m_groups.empty())
        emit dataChanged(index(0, 0), index(int(m_groups.size()) - 1, std::max(0, columnCount() - 1)));
}

void TGroupingModel::SetEditing(EditableRule editable, EditHandler store) {
    m_editable = std::move(editable);
    m_store = std::move(store);
}

// Shows an extra row after the source's last one, with cells answered by the given function. A
// former pending row is removed first, so passing an empty function just removes it. A grouped
// list gets none.
void TGroupingModel::SetPendingRow(PendingCells cells) {
    ClearPendingRow();
    if (!m_source || IsGrouped() || !cells)
        return;
    const int row = m_source->RowCount();
    beginInsertRows(QModelIndex(), row, row);
    // Set between the begin and end calls because rowCount() includes the extra row as soon as
    // m_pending holds a function.
    m_pending = std::move(cells);
    endInsertRows();
}

void TGroupingModel::ClearPendingRow() {
    if (!m_pending)
        return;
    // Worked out while m_pending is still set, as rowCount() stops counting the row once it is
    // cleared.
    const int row = rowCount() - 1;
    beginRemoveRows(QModelIndex(), row, row);
    m_pending = nullptr;
    endRemoveRows();
}

// The position is not stored but compared with the source's row count, so the pending row stays
// last when that count changes.
bool TGroupingModel::IsPendingRow(const QModelIndex& index) const {
    return m_pending && m_source && !IsGrouped() && index.isValid() && index.model() == this &&
           !index.parent().isValid() && index.row() == m_source->RowCount();
}

QModelIndex TGroupingModel::PendingRowIndex(int column) const {
    return m_pending && m_source && !IsGrouped() ? index(m_source->RowCount(), column) : QModelIndex();
}

// The cells come from a callback, which has no signal of its own, so this reports the whole row as
// changed.
void TGroupingModel::PendingRowChanged() {
    if (HasPendingRow() && columnCount() > 0)
        emit dataChanged(PendingRowIndex(0), PendingRowIndex(columnCount() - 1));
}

// ---------------------------------------------------------------------------------------
// QAbstractItemModel

QModelIndex TGroupingModel::index(int row, int column, const QModelIndex& parent) const {
    // Group rows, ungrouped rows and the pending row get internal id 0; a row under group g gets g
    // + 1. The parent can thus be found from the id alone, without pointers that a reset would
    // leave dangling.
    if (!m_source || row < 0 || column < 0 || column >= columnCount())
        return QModelIndex();
    if (!parent.isValid())
        return row < rowCount() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // Children hang under column 0 of a group row only, the usual convention for Qt tree models.
    // Plain rows have none.
    if (!IsGroupRow(parent) || parent.column() != 0 || size_t(parent.row()) >= m_groups.size())
        return QModelIndex();
    return row < m_groups[size_t(parent.row())].count ? createIndex(row, column, quintptr(parent.row() + 1))
                                                      : QModelIndex();
}

QModelIndex TGroupingModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0)
        return QModelIndex();
    // Reverses the id: a child with id 3 belongs to group row 2, always at column 0 to match
    // index().
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int TGroupingModel::rowCount(const QModelIndex& parent) const {
    if (!m_source)
        return 0;
    // The pending row counts only at the ungrouped top level; while grouped, the top level is
    // exactly the groups.
    if (!parent.isValid())
        return IsGrouped() ? int(m_groups.size()) : m_source->RowCount() + (m_pending ? 1 : 0);
    if (IsGroupRow(parent) && parent.column() == 0 && size_t(parent.row()) < m_groups.size())
        return m_groups[size_t(parent.row())].count;
    return 0;
}

int TGroupingModel::columnCount(const QModelIndex&) const {
    return m_source ? m_source->columnCount() : 0;
}

bool TGroupingModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

// Answers group rows first, then the pending row, and passes everything else to the source under
// the mapped row. GroupRowRole comes before all of these because it applies to every kind of row.
QVariant TGroupingModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_source)
        return QVariant();
    if (role == GroupRowRole)
        return IsGroupRow(index);
    if (IsGroupRow(index)) {
        if (size_t(index.row()) >= m_groups.size())
            return QVariant();
        if (role == TGridRoles::FooterRole)
            return GroupFooterValue(index.row(), index.column());
        if (role == TGridRoles::FooterFormatRole) {
            const QString format = m_groupFormats.value(size_t(index.row()), index.column());
            return format.isEmpty() ? QVariant() : QVariant(format);
        }
        const Group& group = m_groups[size_t(index.row())];
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        // The caption is displayed in one column only, so it does not repeat across the row;
        // GroupCaptionRole gives it for any column.
        if (role != TGridRoles::GroupCaptionRole &&
            (role != Qt::DisplayRole || index.column() != m_captionColumn))
            return QVariant();
        const int column = m_source->FieldIndex(m_groupField);
        // Every row of the group shares this value, so the first one supplies the text, formatted
        // as the source displays it.
        QString value = m_source->data(m_source->index(group.first, column), Qt::DisplayRole).toString();
        if (value.isEmpty())
            value = QStringLiteral("(пусто)");
        const QString caption = m_source->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // Caption and value are filled in together and the count after them, as in "City: Rome
        // (12)".
        return QStringLiteral("%1: %2 (%3)").arg(caption, value).arg(group.count);
    }
    // Handled before the mapping below, where this row would give -1 and an empty cell.
    if (IsPendingRow(index))
        return m_pending(FieldOf(index.column()), role);
    const int row = SourceRowOf(index);
    return row < 0 ? QVariant() : m_source->data(m_source->index(row, index.column()), role);
}

// Passes the edit to the store function by row id and field name and returns its verdict. No
// dataChanged is emitted here; the new value reaches views through the source's own signals.
bool TGroupingModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !m_store)
        return false;
    return m_store(m_source->IdAt(SourceRowOf(index)), FieldOf(index.column()), value);
}

// Adds footer values and formats to the source's horizontal headers. Asking for FooterRole may
// compute the totals, since they are built on first use.
QVariant TGroupingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (m_source && orientation == Qt::Horizontal) {
        if (role == TGridRoles::FieldNameRole)
            return m_source->FieldName(section);
        if (role == TGridRoles::FooterRole)
            return FooterValue(section);
        // Footers are keyed by upper-case field name, so the lookup must convert too. Columns
        // without a footer fall through to the source.
        if (role == TGridRoles::FooterFormatRole && !m_footerFormat.isEmpty() &&
            m_footers.contains(m_source->FieldName(section).toUpper()))
            return m_footerFormat;
        return m_source->headerData(section, orientation, role);
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

// Group rows can be selected but not edited. Other cells are editable only when both the rule and
// the store function are set and the rule agrees.
Qt::ItemFlags TGroupingModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !m_source)
        return Qt::NoItemFlags;
    if (IsGroupRow(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int row = SourceRowOf(index);
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const bool pending = IsPendingRow(index);
    // The pending row has no id in the source yet, so the rule is asked with -1 for it.
    if ((row >= 0 || pending) && m_editable && m_store &&
        m_editable(pending ? -1 : m_source->IdAt(row), FieldOf(index.column())))
        result |= Qt::ItemIsEditable;
    return result;
}

void TGroupingModel::sort(int column, Qt::SortOrder order) {
    if (!m_source)
        return;
    // Sorting by the group column regroups in the new direction, which keeps the remembered order
    // within groups. Other columns are ignored.
    if (IsGrouped()) {
        if (FieldOf(column).compare(m_groupField, Qt::CaseInsensitive) == 0)
            GroupBy(m_groupField, order);
        return;  // within groups the rows keep the order they had before grouping
    }
    m_source->sort(column, order);
}

// ---------------------------------------------------------------------------------------
// Footers

void TGroupingModel::SetFooter(const QString& field, Footer footer) {
    // The upper-case key makes the field name case-insensitive; a second footer for the same field
    // replaces the first.
    m_footers.insert(field.toUpper(), std::move(footer));
    m_footerValid = false;
    if (IsGrouped() && m_source)
        m_source->SetRunsWanted(true, RunSumRequests());
    ReadGroupFooters();
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void TGroupingModel::SetFooterFormat(const QString& format) {
    if (format == m_footerFormat)
        return;
    // A format changes only how totals look, so cached values stay valid and repainting the header
    // is enough.
    m_footerFormat = format;
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// For footer values that changed without a signal from the source. Group sums are read at once,
// grid totals at the next FooterValue() call.
void TGroupingModel::RefreshFooters() {
    m_footerValid = false;
    ReadGroupFooters();
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// Computes all grid totals on the first request after they were invalidated and answers from the
// cache afterwards, so repainting does not run them again.
QVariant TGroupingModel::FooterValue(int column) const {
    if (!m_source || m_footers.isEmpty())
        return QVariant();
    if (!m_footerValid) {
        m_footerCache.clear();
        // Set before the totals run: one that fails is not retried at every repaint but stays
        // empty until the footers are next invalidated.
        m_footerValid = true;
        if (m_source->IsOpen()) {
            for (auto it = m_footers.cbegin(); it != m_footers.cend(); ++it) {
                const int c = m_source->FieldIndex(it.key());
                if (c < 0 || !it->total)
                    continue;
                try {
                    m_footerCache.insert(c, it->total());
                } catch (const DbError&) {
                    // The footer stays empty; the rows themselves are still shown.
                }
            }
        }
    }
    return m_footerCache.value(column);
}

QVariant TGroupingModel::GroupFooterValue(int group, int column) const {
    if (group < 0)
        return QVariant();
    return m_groupFooters.value(size_t(group), column);
}

// Returns the sum and, when it is in the group's own currency, that currency's title. An invalid
// sum means that no row had a usable value.
std::pair<QVariant, QString> TGroupingModel::GroupSumFromRows(const Group& group,
                                                              const SummedFooter& footer) const {
    const int column = footer.field;
    const DbTypes::ColumnKind kind = m_source->FieldKind(column);
    // Amounts are summed per rate and each rate's sum converted once; amounts all in one
    // currency (when the footer tells the currency) are summed as they are.
    QHash<double, Money> perRate;
    Money plain;
    // The group's accounts all in one currency, whether or not each has an amount.
    std::optional<QString> currency;
    // A single row with an empty or different title ends this: EUR, EUR gives a sum in EUR, while
    // EUR, USD gives a converted one.
    bool oneCurrency = footer.currency >= 0;
    for (int row = group.first; oneCurrency && row < group.first + group.count; ++row) {
        const QString title = m_source->Value(row, footer.currency).toString();
        if (title.isEmpty() || (currency && *currency != title))
            oneCurrency = false;
        currency = title;
    }
    double real = 0.0;
    bool any = false;
    try {
        for (int row = group.first; row < group.first + group.count; ++row) {
            const QVariant value = m_source->Value(row, column);
            if (!value.isValid())
                continue;
            // Other kinds of column are added as doubles, and neither rate nor currency applies to
            // them.
            if (kind != DbTypes::ColumnKind::Money) {
                any = true;
                real += value.toDouble();
                continue;
            }
            double rate = 1.0;
            if (footer.scale >= 0) {
                const QVariant r = m_source->Value(row, footer.scale);
                // An amount whose row has no rate is left out of both the converted and the plain
                // sum.
                if (!r.isValid())
                    continue;
                rate = r.toDouble();
            }
            any = true;
            // Both sums are kept side by side. With rates 1.0 and 2.0, amounts 100, 30 and 20 (the
            // last two at 2.0) collect as 100 and 50, and convert to 100 + 100 = 200.
            perRate[rate] += value.value<Money>();
            if (oneCurrency)
                plain += value.value<Money>();
        }
        if (!any)
            return {};
        if (kind != DbTypes::ColumnKind::Money)
            return {QVariant(real), QString()};
        // Returned without conversion, so the figure is exactly what the rows add up to; the title
        // becomes the cell's format.
        if (oneCurrency && currency)
            return {QVariant::fromValue(plain), *currency};
        Money money;
        for (auto it = perRate.cbegin(); it != perRate.cend(); ++it) {
            const std::optional<Money> converted =
                footer.scale >= 0 ? it.value().tryScaled(it.key()) : it.value();
            if (!converted)
                throw std::overflow_error("converted sum out of range");
            money += *converted;
        }
        return {QVariant::fromValue(money), QString()};
    } catch (const std::overflow_error&) {
        return {QVariant(kSumTooLarge), QString()};  // a sum an amount cannot hold
    }
}

// Rebuilds every group sum for the groups in hand. Clearing comes before the checks, so leaving
// early means empty footers and not stale ones. Callers do the signalling.
void TGroupingModel::ReadGroupFooters() {
    m_groupFooters.clear();
    m_groupFormats.clear();
    if (!IsGrouped() || !m_source || !m_source->IsOpen() || m_groups.empty())
        return;
    for (const SummedFooter& footer : SummedFooters())
        ReadGroupFooter(footer);
}

// Reads one footer by SQL or from the rows, depending on the source's size and what SQL can
// express. With a currency field, 20000 rows are summed in memory and may show the group's own
// currency; at 20001 the sum comes from SQL.
void TGroupingModel::ReadGroupFooter(const SummedFooter& footer) {
    const bool small = m_source->RowCount() <= kRowsSummedInMemory;
    // A small source sums in memory what SQL cannot: columns computed in the program, sums
    // in a group's own currency, groups of rows the program ordered.
    const bool fromRows = small && (m_source->OrdersInMemory() || footer.currency >= 0 ||
                                    m_source->SqlExpression(footer.field).isEmpty());
    if (!fromRows) {
        if (footer.scale >= 0) {
            if (ReadScaledGroupSums(footer))
                return;
        } else if (!m_source->SqlExpression(footer.field).isEmpty()) {
            try {
                const QList<QVariantList> sums = m_source->Aggregate(
                    QStringLiteral("SUM(%1)").arg(m_source->SqlExpression(footer.field)), GroupClause());
                // A different number of results cannot be matched to groups by position, so they
                // are dropped and the rows are tried instead.
                if (size_t(sums.size()) == m_groups.size()) {
                    StoreGroupSums({footer}, sums, 0);
                    return;
                }
            } catch (const DbError&) {
                // summed from the rows below when they are few
            }
        }
        // Walking a large source row by row would be too slow, so its footer stays empty.
        if (!small)
            return;
    }
    for (size_t g = 0; g < m_groups.size(); ++g) {
        const auto [sum, currency] = GroupSumFromRows(m_groups[g], footer);
        if (sum.isValid())
            m_groupFooters.set(g, footer.column, sum, m_groups.size());
        // Only a sum in a group's own currency gets a format here; for other cells data() reports
        // none.
        if (!currency.isEmpty())
            m_groupFormats.set(g, footer.column, CurrencyFormat(currency), m_groups.size());
    }
}
