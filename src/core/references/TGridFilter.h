#pragma once

#include "core/db/DbTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class DbConnection;

// The filter row of a grid: what the user typed above each column, turned into an SQL
// condition over the grid's query with every typed value bound as a parameter.
//
// Text columns keep the rows whose text contains the typed text, letter case ignored (in any
// alphabet). Number, money and date columns compare with the typed value; a leading
// operator (=, <>, <, <=, >, >=) chooses the comparison, equality otherwise. Dates are typed
// as 31.12.2024 (or 2024-12-31). Yes/no columns take "да" or "нет". A text that cannot be
// read as the column's kind adds no condition and is reported back, so that the grid can
// mark it.
namespace TGridFilter {

struct Column {
    QString field;
    DbTypes::ColumnKind kind = DbTypes::ColumnKind::Text;
    QString text;
};

struct Condition {
    QString sql;             // empty: no condition at all
    QVariantMap values;      // the parameters of sql
    QStringList unreadable;  // fields whose typed text could not be read
};

// The condition of the typed texts, joined by AND to the base condition (the grid's own
// filter with its parameters, kept as they are).
Condition Build(const QList<Column>& columns, const QString& baseCondition = QString(),
                const QVariantMap& baseValues = {});

// Registers the SQL functions the conditions use on the connection; needed once per opened
// connection, harmless to repeat.
void RegisterFunctions(DbConnection& db);

}  // namespace TGridFilter
