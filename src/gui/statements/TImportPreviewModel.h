#pragma once

#include "core/statements/TStatementImport.h"

#include <QAbstractTableModel>
#include <QHash>

class DbConnection;

// The preview of a statement: one row per line with its tick, what the operation will be,
// and what the import decided. The category and the contractor can be changed (by ID,
// Qt::EditRole); the titles come from the database.
class TImportPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Tick, Date, Kind, Amount, Contractor, Article, Comment, State, ColumnCount };

    TImportPreviewModel(DbConnection& db, TStatementImport& import, QObject* parent = nullptr);

    void SetRows(QList<TImportRow> rows);
    QList<TImportRow>& Rows() { return m_rows; }
    const TImportRow& Row(int row) const { return m_rows.at(row); }
    // How many lines are ticked, new, duplicates and refused.
    QString CountsText() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString Title(const QString& table, qint64 id) const;

    DbConnection& m_db;
    TStatementImport& m_import;
    QList<TImportRow> m_rows;
    mutable QHash<QString, QString> m_titles;  // "TABLE:ID" -> title
};
