#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// A grid as the export writers see it: the columns the user sees, in the order shown, and
// every row, groups expanded, with group footers and the grand footer. It holds no widgets;
// the writers of TGridWriter read it row by row, so a source may produce its rows on demand
// (a million-row grid is never copied).

// What a column holds. It decides alignment and the default display format; each value is
// still written by its own type, so a stray text in a number column stays text.
enum class TExportColumnKind { Text, Integer, Real, Money, DateTime, Boolean };

struct TExportColumn {
    QString name;     // field name ("CVALUE"), used by the XML document; may be empty
    QString caption;  // header text ("Сумма")
    TExportColumnKind kind = TExportColumnKind::Text;
    // How the grid shows the values: ",0.00;-,0.00" for amounts, "dd.MM.yyyy" for dates.
    // Empty: the default of the kind (see TDisplayFormat::DefaultFormat).
    QString displayFormat;
    // Format of the footer and group-footer sums (",0.00 р.;-,0.00 р."); empty: displayFormat.
    QString footerFormat;
    // Width as the grid shows it, in average characters; 0: decided by the writer.
    int widthChars = 0;

    QString EffectiveFormat() const;
    QString EffectiveFooterFormat() const;
};

struct TExportRow {
    enum class Kind {
        Data,         // an ordinary row
        GroupHeader,  // "Статья: Продукты": text only
        GroupFooter,  // the sums of the group just ended, under their columns
        Footer,       // the sums of the whole grid, under their columns (last row)
    };
    Kind kind = Kind::Data;
    // Data rows: the number of groups around the row (0 when the grid is not grouped).
    // Group headers and footers: the level of their group, 1 for the outermost.
    int level = 0;
    QString text;  // group headers: the caption
    // One value per column (absent or invalid = an empty cell): Money for amounts,
    // QDateTime or QDate for dates, bool, qlonglong/int, double, QString.
    QVariantList values;

    QVariant Value(qsizetype column) const { return column < values.size() ? values.at(column) : QVariant(); }
};

class TGridSource {
public:
    virtual ~TGridSource() = default;

    virtual const QList<TExportColumn>& Columns() const = 0;
    virtual qsizetype RowCount() const = 0;
    // Fills row i (0 <= i < RowCount()) in the order the rows are written. The row is
    // reused from call to call: every field is set.
    virtual void ReadRow(qsizetype i, TExportRow& row) const = 0;
};
