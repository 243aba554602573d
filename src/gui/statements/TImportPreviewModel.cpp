/*
 * Presents the rows of a statement import as a table in which the tick, the category and the
 * contractor can be changed. SetRows replaces the whole content; after that, edits come in through
 * setData, which changes the row and has TStatementImport recheck it when a category or contractor
 * was set. Rows hold IDs, with a negative one meaning none, and Title turns them into text for
 * display through a cache that lasts until the next SetRows.
 */
#include "gui/statements/TImportPreviewModel.h"

#include "core/db/DbConnection.h"

#include <QBrush>
#include <QLocale>

TImportPreviewModel::TImportPreviewModel(DbConnection& db, TStatementImport& import, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_import(import) {}

void TImportPreviewModel::SetRows(QList<TImportRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    // Dropping the cached titles makes the next display read them afresh, so names changed in the
    // database since the last load show up.
    m_titles.clear();
    endResetModel();
}

QString TImportPreviewModel::CountsText() const {
    int ticked = 0, duplicates = 0, refused = 0;
    // The three counts are independent: a ticked duplicate adds to both ticked and duplicates, and
    // a new row without a tick adds only to the total.
    for (const TImportRow& r : m_rows) {
        ticked += r.Ticked ? 1 : 0;
        duplicates += r.Status == TImportStatus::Duplicate ? 1 : 0;
        refused += r.Status == TImportStatus::Refused ? 1 : 0;
    }
    return QStringLiteral("Строк: %1, отмечено для импорта: %2, повторов: %3, отклонено: %4")
        .arg(m_rows.size())
        .arg(ticked)
        .arg(duplicates)
        .arg(refused);
}

int TImportPreviewModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so any valid parent gets 0; columnCount does the same.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TImportPreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString TImportPreviewModel::Title(const QString& table, qint64 id) const {
    if (id < 0)
        return QString();
    // The table name is part of the key because both tables can use the same ID: "ARTICLES:5" and
    // "CONTRACTORS:5" are separate entries.
    const QString key = table + QLatin1Char(':') + QString::number(id);
    auto it = m_titles.constFind(key);
    if (it != m_titles.cend())
        return *it;
    // A table name cannot be a bound parameter, so it is put into the text and must come from the
    // code, as the two fixed names in data() do. The ID is bound.
    DbStatement q = m_db.prepare(QStringLiteral("SELECT TITLE FROM %1 WHERE ID = :ID").arg(table));
    q.bindInt(QStringLiteral("ID"), id);
    // An ID with no record yields an empty title, which is cached too, so repainting does not
    // repeat the query.
    const QString title = q.next() ? q.text(0) : QString();
    q.reset();
    m_titles.insert(key, title);
    return title;
}

QVariant TImportPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const TImportRow& r = m_rows.at(index.row());
    if (role == Qt::CheckStateRole && index.column() == Tick)
        return r.Ticked ? Qt::Checked : Qt::Unchecked;
    // New rows keep the view's own colour; refused ones are dark red and those of any other status
    // dark grey.
    if (role == Qt::ForegroundRole && r.Status != TImportStatus::New)
        return QBrush(r.Status == TImportStatus::Refused ? Qt::darkRed : Qt::darkGray);
    if (role == Qt::TextAlignmentRole && index.column() == Amount)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && index.column() == State)
        return TStatementImport::StatusText(r);
    if (role == Qt::EditRole) {
        if (index.column() == Article)
            return r.ArticleId >= 0 ? QVariant(r.ArticleId) : QVariant();
        if (index.column() == Contractor)
            return r.ContractorId >= 0 ? QVariant(r.ContractorId) : QVariant();
    }
    // Other roles, and EditRole for the remaining columns, end here with no value.
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
        case Tick:
            // The tick column shows the line number beside its check box.
            return r.Line.LineNo;
        case Date:
            return QLocale().toString(r.Line.Date.date(), QLocale::ShortFormat);
        case Kind:
            return r.Kind == TOperationKind::Incoming ? QStringLiteral("Доход") : QStringLiteral("Расход");
        case Amount:
            return r.Value.format(QLocale());
        case Contractor:
            return Title(QStringLiteral("CONTRACTORS"), r.ContractorId);
        case Article:
            return Title(QStringLiteral("ARTICLES"), r.ArticleId);
        case Comment:
            return r.Comment;
        case State:
            return TStatementImport::StatusText(r);
        default:
            return QVariant();
    }
}

bool TImportPreviewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= m_rows.size())
        return false;
    // A reference, so the changes below go straight into m_rows.
    TImportRow& r = m_rows[index.row()];
    if (index.column() == Tick && role == Qt::CheckStateRole) {
        if (r.Status == TImportStatus::Refused)
            return false;  // a refused line cannot go in until its fault is mended
        r.Ticked = value.toInt() == Qt::Checked;
    } else if (role == Qt::EditRole && (index.column() == Article || index.column() == Contractor)) {
        // An invalid or null key from the editor becomes -1, the same "none" that Title and data()
        // test for. Without the test, toLongLong() would turn it into 0, which counts as a real
        // ID.
        const qint64 id = value.isValid() && !value.isNull() ? value.toLongLong() : -1;
        if (index.column() == Article)
            r.ArticleId = id;
        else
            r.ContractorId = id;
        // The recheck gets the row itself and runs before the signal, so views repaint with its
        // result.
        m_import.Recheck(r);
    } else {
        return false;
    }
    // The signal covers the whole row, since an edit in one cell can alter others: the status text
    // and the colour depend on the status, not on the edited column.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    return true;
}

Qt::ItemFlags TImportPreviewModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return f;
    // Refused rows carry this flag as well; it is setData that turns their tick down.
    if (index.column() == Tick)
        f |= Qt::ItemIsUserCheckable;
    if (index.column() == Article || index.column() == Contractor)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by column number, so the order must match the column constants and ColumnCount must
    // not exceed the eight titles. A new column needs its title at the same position.
    static const char* const kTitles[] = {"Строка",     "Дата",   "Вид",         "Сумма",
                                          "Контрагент", "Статья", "Комментарий", "Состояние"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kTitles[section]) : QVariant();
}
