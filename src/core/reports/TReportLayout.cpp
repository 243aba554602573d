/*
 * Fills a Mustache page template with the rows of a report and returns the HTML. FromText reads
 * the paper settings, the money and date columns and the grouping column from the template's meta
 * tags, and gathers the names its tags use. Render builds just the column forms those names ask
 * for, then adds totals over all rows and, when grouping, over each group. One kind per column,
 * settled by KindsOf, steers both how a cell is written and how Totals sums it. A template with an
 * error is refused with TReportError, by FromText when it cannot be parsed and by Render when it
 * cannot be filled.
 */
#include "core/reports/TReportLayout.h"

#include "core/reports/TDisplayFormat.h"
#include "core/support/Money.h"

#include <QLocale>
#include <QPageSize>
#include <QRegularExpression>

#include <kainjow/mustache.hpp>

#include <cmath>

namespace mustache = kainjow::mustache;

namespace {

// The locale is fixed, so a report reads the same whatever the regional settings of the machine.
const QLocale& ReportLocale() {
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

std::string Std(const QString& text) {
    return text.toStdString();
}

bool IsNumberKind(DbTypes::ColumnKind kind) {
    return kind == DbTypes::ColumnKind::Money || kind == DbTypes::ColumnKind::Real ||
           kind == DbTypes::ColumnKind::Integer;
}

// Whether a value counts as given: present, and not zero, false or empty.
bool IsSet(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return false;
    // Money is a registered type whose id is not a constant, so it is tested here and not as a
    // case of the switch.
    if (value.metaType() == QMetaType::fromType<Money>())
        return !value.value<Money>().isZero();
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Double:
            return value.toDouble() != 0;
        // For a text only emptiness counts: the text "0" is set, while the number 0 is not.
        default:
            return !value.toString().isEmpty();
    }
}

// The sums of the numeric columns of some rows: amounts exactly.
class Totals {
public:
    // Kinds and sums share one index, the column's place in the row. The columns later given to
    // Data must therefore be in the same order as the kinds.
    explicit Totals(const std::vector<DbTypes::ColumnKind>& kinds) : m_kinds(kinds), m_values(kinds.size()) {}

    void Add(const QVariantList& row) {
        for (size_t c = 0; c < m_kinds.size(); ++c) {
            // A row shorter than the list of kinds yields an invalid value here, which is skipped
            // like a null.
            const QVariant value = row.value(qsizetype(c));
            if (!value.isValid() || value.isNull())
                continue;
            Sum& sum = m_values[c];
            if (m_kinds[c] == DbTypes::ColumnKind::Money) {
                const std::optional<Money> amount = TReportFormat::AsMoney(value);
                if (!amount)
                    continue;
                try {
                    sum.money += *amount;
                } catch (const std::overflow_error&) {
                    // The flag is not cleared again. Later amounts may still be added, but Data
                    // then writes ##### for this column and leaves its _RAW form empty, so a
                    // partial sum is not taken for the total.
                    sum.overflow = true;
                }
            } else if (m_kinds[c] == DbTypes::ColumnKind::Real ||
                       m_kinds[c] == DbTypes::ColumnKind::Integer) {
                sum.number += value.toDouble();
            } else {
                continue;
            }
            // Reached only when a value was counted. A numeric column with nothing but nulls keeps
            // this false, and its total comes out blank instead of 0.
            sum.any = true;
        }
    }

    mustache::data Data(const std::vector<TReportColumn>& columns) const {
        mustache::data totals{mustache::data::type::object};
        for (size_t c = 0; c < m_kinds.size(); ++c) {
            if (!IsNumberKind(m_kinds[c]))
                continue;
            const Sum& sum = m_values[c];
            QVariant value;
            if (sum.any)
                value = m_kinds[c] == DbTypes::ColumnKind::Money ? QVariant::fromValue(sum.money)
                        : m_kinds[c] == DbTypes::ColumnKind::Integer
                            ? QVariant(qlonglong(std::llround(sum.number)))
                            : QVariant(sum.number);
            // Upper case matches the keys Render gives the cells, so a column has the same name in
            // both places: {{AMOUNT}} in a row, {{totals.AMOUNT}} under it.
            const std::string name = Std(columns[c].name.toUpper());
            const QString text =
                sum.overflow ? QStringLiteral("#####") : TReportFormat::Text(value, m_kinds[c]);
            totals.set(name, Std(text));
            totals.set(name + "_RAW", Std(sum.overflow ? QString() : TReportFormat::Raw(value, m_kinds[c])));
        }
        return totals;
    }

private:
    struct Sum {
        Money money;
        double number = 0;
        bool any = false;
        bool overflow = false;
    };
    std::vector<DbTypes::ColumnKind> m_kinds;
    std::vector<Sum> m_values;
};

}  // namespace

namespace TReportFormat {

// A plain number is taken as a count of Money's units, not as a decimal amount: 1234 becomes
// fromUnits(1234). The result is empty for a null and for a value that cannot be read as a whole
// number, such as the text "abc".
std::optional<Money> AsMoney(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.canConvert<Money>() && value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    bool ok = false;
    if (value.typeId() == QMetaType::Double) {
        const double units = value.toDouble();
        // The limit lies just under the largest 64-bit integer, about 9.22e18, because llround has
        // no defined result beyond it. Within the limit a fraction is rounded: 12.6 gives 13
        // units.
        if (!std::isfinite(units) || std::fabs(units) >= 9.2e18)
            return std::nullopt;
        return Money::fromUnits(std::llround(units));
    }
    const qlonglong units = value.toLongLong(&ok);
    return ok ? std::optional<Money>(Money::fromUnits(units)) : std::nullopt;
}

QString Text(const QVariant& value, DbTypes::ColumnKind kind) {
    // Nulls leave before the switch, so a null boolean is blank and not "Нет", and a null number
    // is blank and not 0.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (kind) {
        case DbTypes::ColumnKind::Money:
            if (const std::optional<Money> amount = AsMoney(value))
                return TDisplayFormat::FormatNumber(*amount, QStringLiteral(",0.00"), ReportLocale());
            // A value that cannot be read as an amount is shown as it stands, so the reader still
            // sees what the row holds.
            return value.toString();
        case DbTypes::ColumnKind::Real:
            return TDisplayFormat::FormatNumber(value.toDouble(), QStringLiteral(",0.00"), ReportLocale());
        case DbTypes::ColumnKind::DateTime: {
            const QDate date = TDisplayFormat::DatePart(value);
            if (!date.isValid())
                return value.toString();
            // The time is passed along, but the pattern prints the day only.
            return TDisplayFormat::Text(QDateTime(date, TDisplayFormat::TimePart(value)),
                                        QStringLiteral("dd.MM.yyyy"), ReportLocale());
        }
        case DbTypes::ColumnKind::Boolean:
            return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
        default:
            // A column of another kind can still hold a double, which then gets the same two
            // decimals as a Real one. Integer totals arrive as qlonglong and go on to plain text.
            if (value.typeId() == QMetaType::Double)
                return TDisplayFormat::FormatNumber(value.toDouble(), QStringLiteral(",0.00"),
                                                    ReportLocale());
            return value.toString();
    }
}

// The counterpart of Text without the Russian formatting: a date comes out as 2024-03-05 where
// Text uses dd.MM.yyyy, and a boolean as 1 or 0.
QString Raw(const QVariant& value, DbTypes::ColumnKind kind) {
    if (!value.isValid() || value.isNull())
        return QString();
    switch (kind) {
        case DbTypes::ColumnKind::Money:
            if (const std::optional<Money> amount = AsMoney(value))
                return amount->toString(2);
            return value.toString();
        case DbTypes::ColumnKind::DateTime: {
            const QDate date = TDisplayFormat::DatePart(value);
            return date.isValid() ? date.toString(Qt::ISODate) : value.toString();
        }
        case DbTypes::ColumnKind::Boolean:
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        default:
            return value.toString();
    }
}

}  // namespace TReportFormat

TReportLayout TReportLayout::Read(const QString& path) {
    return FromText(TReportQuery::ReadText(path, QStringLiteral("макета отчета")));
}

TReportLayout TReportLayout::FromText(const QString& text) {
    TReportLayout layout;
    layout.m_text = text;
    // The pattern expects name before content and both in double quotes; a meta tag written in
    // another way is passed over and its setting has no effect.
    static const QRegularExpression meta(
        QStringLiteral(R"re(<meta\s+name\s*=\s*"([^"]*)"\s+content\s*=\s*"([^"]*)"\s*/?>)re"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = meta.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1).trimmed().toLower();
        const QString content = match.captured(2).trimmed();
        // One value may list several words, parted by spaces, commas or semicolons. They are put
        // in upper case, as Render does with column names.
        const QStringList words =
            content.toUpper().split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
        if (name == QLatin1String("orientation")) {
            layout.m_orientation = content.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0
                                       ? QPageLayout::Landscape
                                       : QPageLayout::Portrait;
        } else if (name == QLatin1String("margins")) {
            QList<double> mm;
            for (const QString& word : words)
                mm.append(word.toDouble());
            // The template gives the margins as top, right, bottom, left, while QMarginsF takes
            // left, top, right, bottom. So "10 15 12 20" means 20 on the left, 10 at the top, 15
            // on the right and 12 at the bottom. Unless there are exactly four values, each from 0
            // to below 100, the margins stay as they were.
            if (mm.size() == 4 &&
                std::all_of(mm.begin(), mm.end(), [](double v) { return v >= 0 && v < 100; }))
                layout.m_margins = QMarginsF(mm[3], mm[0], mm[1], mm[2]);
        } else if (name == QLatin1String("money")) {
            // Money and date names add up over repeated meta tags, whereas a repeated orientation
            // or group-by replaces the one before.
            for (const QString& word : words)
                layout.m_money.insert(word);
        } else if (name == QLatin1String("date")) {
            for (const QString& word : words)
                layout.m_dates.insert(word);
        } else if (name == QLatin1String("group-by")) {
            // Only the first word is used; an empty content leaves the name empty, which turns
            // grouping off.
            layout.m_groupBy = words.value(0);
        }
    }
    // The names of the tags ({{NAME}}, {{#NAME}}, {{{NAME}}}, {{totals.NAME}}...).
    if (text.contains(QLatin1String("{{="))) {
        // A {{= tag changes the delimiters, and the pattern below would miss names written with
        // the new ones. Every form of every column is built instead.
        layout.m_everyName = true;
    } else {
        static const QRegularExpression tag(QStringLiteral(R"re(\{\{\{?\s*[#^/&]?\s*([^}\s]+)\s*\}?\}\})re"));
        // A dotted name is stored as its parts: {{totals.AMOUNT_RAW}} adds "totals" and
        // "AMOUNT_RAW". The case is kept as written, and Render asks for upper-case names, so a
        // tag has to spell a column in upper case.
        for (auto it = tag.globalMatch(text); it.hasNext();)
            for (const QString& part : it.next().captured(1).split(QLatin1Char('.'), Qt::SkipEmptyParts))
                layout.m_names.insert(part);
    }
    // Parsed here only to report a broken template at once; Render parses the text again.
    mustache::mustache check{Std(text)};
    if (!check.is_valid())
        throw TReportError(QStringLiteral("Макет отчета составлен с ошибкой: %1. Исправьте файл макета.")
                               .arg(QString::fromStdString(check.error_message())));
    return layout;
}

QPageLayout TReportLayout::PageLayout() const {
    return QPageLayout(QPageSize(QPageSize::A4), m_orientation, m_margins, QPageLayout::Millimeter);
}

DbTypes::ColumnKind TReportLayout::KindOf(const TReportColumn& column) const {
    // The template's own lists win over the type the column was declared with, and a column named
    // in both lists is money.
    if (IsMoney(column.name))
        return DbTypes::ColumnKind::Money;
    if (IsDate(column.name))
        return DbTypes::ColumnKind::DateTime;
    return column.kind;
}

std::vector<DbTypes::ColumnKind> TReportLayout::KindsOf(const TReportRows& rows) const {
    std::vector<DbTypes::ColumnKind> kinds;
    for (size_t c = 0; c < rows.columns.size(); ++c) {
        DbTypes::ColumnKind kind = KindOf(rows.columns[c]);
        if (kind == DbTypes::ColumnKind::Unknown) {
            // A computed column (a sum, a count) has no declared type: its values tell.
            for (const QVariantList& row : rows.rows) {
                const QVariant value = row.value(qsizetype(c));
                if (!value.isValid() || value.isNull())
                    continue;
                // The first value that is not null sets the kind, and the scan goes on only while
                // it is Integer. The values 3, null, 2.5 give Integer, no change, then Real, and
                // the loop stops. A column of nulls stays Unknown and so gets no total.
                kind = value.typeId() == QMetaType::Double     ? DbTypes::ColumnKind::Real
                       : value.typeId() == QMetaType::LongLong ? DbTypes::ColumnKind::Integer
                                                               : DbTypes::ColumnKind::Text;
                if (kind != DbTypes::ColumnKind::Integer)
                    break;  // a column of integers and reals is a real one
            }
        }
        kinds.push_back(kind);
    }
    return kinds;
}

QString TReportLayout::Render(const TReportRows& rows, const Variables& variables) const {
    const std::vector<DbTypes::ColumnKind> kinds = KindsOf(rows);
    std::vector<std::string> names;
    for (const TReportColumn& column : rows.columns)
        names.push_back(Std(column.name.toUpper()));
    const int currencyColumn = rows.ColumnIndex(QStringLiteral("CURR_TITLE"));
    QString mainCurrency;
    mustache::data page{mustache::data::type::object};
    for (const auto& [name, value] : variables) {
        // The name is matched in any case to find the currency for the _MONEY forms, while the
        // page keeps the variable under the name it was given.
        if (name.compare(QLatin1String("MAINCURRENCY"), Qt::CaseInsensitive) == 0)
            mainCurrency = value.toString();
        // Passed on as a boolean, the variable can switch a {{#NAME}} section on or off.
        if (value.typeId() == QMetaType::Bool)
            page.set(Std(name), mustache::data(value.toBool()));
        else
            page.set(Std(name), Std(value.toString()));
    }

    // Which forms of each column the template asks for.
    struct Forms {
        bool text, raw, set, money, negative;
    };
    // Settled once per column, so that rows do not pay for forms nobody prints. A template with
    // only {{#AMOUNT_SET}}{{AMOUNT}}{{/AMOUNT_SET}} has text and set built for AMOUNT and the
    // others left out.
    std::vector<Forms> forms;
    for (const TReportColumn& column : rows.columns) {
        const QString name = column.name.toUpper();
        auto wanted = [&](const char* suffix) {
            return m_everyName || m_names.contains(name + QLatin1String(suffix));
        };
        // The order of the values must follow the order of the fields in Forms.
        forms.push_back({wanted(""), wanted("_RAW"), wanted("_SET"), wanted("_MONEY"), wanted("_NEGATIVE")});
    }

    // Makes the data of one row. The number counts from 1 and gives N and ODD, so the first row is
    // odd.
    auto rowData = [&](const QVariantList& row, size_t number) {
        mustache::data item{mustache::data::type::object};
        for (size_t c = 0; c < names.size(); ++c) {
            const Forms& form = forms[c];
            const QVariant value = row.value(qsizetype(c));
            const bool money = kinds[c] == DbTypes::ColumnKind::Money;
            // The formatted text serves both the plain and the _MONEY form, so it is made once if
            // either is wanted.
            const QString text =
                form.text || (money && form.money) ? TReportFormat::Text(value, kinds[c]) : QString();
            if (form.text)
                item.set(names[c], Std(text));
            if (form.raw)
                item.set(names[c] + "_RAW", Std(TReportFormat::Raw(value, kinds[c])));
            if (form.set)
                item.set(names[c] + "_SET", mustache::data(IsSet(value)));
            if (money && form.money) {
                // With a CURR_TITLE column each row names its own currency; the main currency is
                // used only when the rows have no such column.
                const QString currency =
                    currencyColumn >= 0 ? row.value(currencyColumn).toString() : mainCurrency;
                // An empty amount stays empty, so that no currency stands alone in the cell.
                item.set(names[c] + "_MONEY",
                         Std(text.isEmpty() ? text : text + QLatin1Char(' ') + currency));
            }
            if (money && form.negative) {
                const std::optional<Money> amount = TReportFormat::AsMoney(value);
                item.set(names[c] + "_NEGATIVE", mustache::data(amount && amount->isNegative()));
            }
        }
        item.set("N", std::to_string(number));
        item.set("ODD", mustache::data(number % 2 == 1));
        return item;
    };

    // The lists are filled in place: a page's data is copied only once per row.
    auto child = [](mustache::data& parent, const std::string& name) -> mustache::data& {
        // The library's get gives const access only, though the parent itself is not const. The
        // name must already have been set, because the pointer is dereferenced without a test.
        return const_cast<mustache::data&>(*parent.get(name));
    };
    page.set("rows", mustache::data(mustache::data::type::list));
    mustache::data& list = child(page, "rows");
    Totals totals(kinds);
    const int groupColumn = m_groupBy.isEmpty() ? -1 : rows.ColumnIndex(m_groupBy);
    for (size_t r = 0; r < rows.rows.size(); ++r) {
        // A negative column means no grouping, and the rows go into the one plain list.
        if (groupColumn < 0)
            list.push_back(rowData(rows.rows[r], r + 1));
        // Summed in both cases, so the page's totals cover all rows even when they are handed over
        // in groups.
        totals.Add(rows.rows[r]);
    }
    page.set("totals", totals.Data(rows.columns));
    page.set("ROWCOUNT", std::to_string(rows.rows.size()));
    // Taken from the rows themselves, because the "rows" list is also empty when the report is
    // grouped.
    page.set("EMPTY", mustache::data(rows.rows.empty()));

    // Grouped: the rows are handed over group by group (and not also as one list).
    page.set("groups", mustache::data(mustache::data::type::list));
    mustache::data& groups = child(page, "groups");
    if (groupColumn >= 0) {
        size_t first = 0;
        while (first < rows.rows.size()) {
            const QVariant key = rows.rows[first].value(groupColumn);
            size_t end = first;
            // Only neighbouring rows with equal keys form a group, so the statement has to sort by
            // this column. Keys A, A, B, A give three groups with counts 2, 1 and 1.
            while (end < rows.rows.size() && rows.rows[end].value(groupColumn) == key)
                ++end;
            // The group carries its first row's values, so that the caption can name them.
            groups.push_back(rowData(rows.rows[first], 1));
            // The group is completed inside the list, as changes to a copy would be lost. The
            // reference is used only until the next group is pushed.
            mustache::data& group = const_cast<mustache::data&>(groups.list_value().back());
            group.set("GROUP", Std(TReportFormat::Text(key, kinds[size_t(groupColumn)])));
            group.set("COUNT", std::to_string(end - first));
            Totals groupTotals(kinds);
            group.set("rows", mustache::data(mustache::data::type::list));
            mustache::data& groupRows = child(group, "rows");
            for (size_t r = first; r < end; ++r) {
                // Numbering restarts in each group: with first 2 and end 5, rows 2, 3 and 4 get N
                // 1, 2 and 3, and COUNT is 3.
                groupRows.push_back(rowData(rows.rows[r], r - first + 1));
                groupTotals.Add(rows.rows[r]);
            }
            // The name is the same as the page's: inside a group section {{totals.NAME}} finds the
            // group's sum, outside it the sum of the whole report.
            group.set("totals", groupTotals.Data(rows.columns));
            first = end;
        }
    }

    mustache::mustache tmpl{Std(m_text)};
    const std::string html = tmpl.render(page);
    // Tested after rendering, so that an error met while filling the template is caught too and no
    // incomplete page is returned.
    if (!tmpl.is_valid())
        throw TReportError(QStringLiteral("Макет отчета не удалось заполнить: %1. Исправьте файл макета.")
                               .arg(QString::fromStdString(tmpl.error_message())));
    return QString::fromStdString(html);
}
