#pragma once

#include "core/reports/TReportQuery.h"

#include <QHash>
#include <QMarginsF>
#include <QPageLayout>
#include <QSet>
#include <QString>
#include <QVariant>

// A report's layout: an HTML page with Mustache tags, filled with the report's values and
// rows. Settings are <meta> elements of the page:
//   <meta name="orientation" content="landscape">   portrait (default) or landscape A4
//   <meta name="margins" content="15 10 15 20">      top right bottom left, millimetres
//   <meta name="money" content="TOTAL SHARE">        columns holding amounts in the
//                                                    database's units (sums of MONEY columns)
//   <meta name="date" content="FIRST_DAY">           columns holding dates written as text
//   <meta name="group-by" content="ARTICLE">         also hand the rows over in groups of
//                                                    equal values of that column
// What the page receives is described in the reports folder's README.
class TReportLayout {
public:
    // Throws TReportError when the file is missing or unreadable, or the template is invalid.
    static TReportLayout Read(const QString& path);
    static TReportLayout FromText(const QString& text);  // throws TReportError when invalid

    QPageLayout PageLayout() const;
    const QString& Text() const { return m_text; }
    const QString& GroupBy() const { return m_groupBy; }
    bool IsMoney(const QString& column) const { return m_money.contains(column.toUpper()); }
    bool IsDate(const QString& column) const { return m_dates.contains(column.toUpper()); }

    // The values of the page besides the rows: TITLE, MAINCURRENCY, MINDATE, MAXDATE,
    // WORKDATE, ISADMIN, PERIOD, RANGE, PRINTED...
    using Variables = QList<QPair<QString, QVariant>>;
    // The filled page. Throws TReportError when the template cannot be filled.
    QString Render(const TReportRows& rows, const Variables& variables) const;

    // The kind a column's values are shown as: from the statement, or from the layout.
    DbTypes::ColumnKind KindOf(const TReportColumn& column) const;
    // The kinds of every column, those without a declared type told by their values.
    std::vector<DbTypes::ColumnKind> KindsOf(const TReportRows& rows) const;

private:
    QString m_text;
    QPageLayout::Orientation m_orientation = QPageLayout::Portrait;
    QMarginsF m_margins{20, 15, 15, 15};  // left top right bottom, mm
    QSet<QString> m_money;
    QSet<QString> m_dates;
    QString m_groupBy;
    // The names the template's tags mention: a row gets only those of its values (a long
    // report would otherwise hold every form of every value of every row). Empty with
    // m_everyName set when the template changes its tag marks and cannot be read so.
    QSet<QString> m_names;
    bool m_everyName = false;
};

// How reports write values: amounts "1 234,56", dates dd.MM.yyyy, booleans "Да"/"Нет".
namespace TReportFormat {
QString Text(const QVariant& value, DbTypes::ColumnKind kind);
// The value as stored, for pages that format it themselves: amounts "1234.56", dates
// yyyy-MM-dd.
QString Raw(const QVariant& value, DbTypes::ColumnKind kind);
// An amount column's value as Money (database units; reals rounded to a unit).
std::optional<Money> AsMoney(const QVariant& value);
}  // namespace TReportFormat
