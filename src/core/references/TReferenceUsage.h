#pragma once

#include <QList>
#include <QString>

#include <optional>

class TdmDataManager;

// A column of another table that refers to the rows of a reference book: while a row's key
// is found there, the row must not be deleted.
struct TUsageTest {
    QString table;
    QString column;
};
using TUsageTests = QList<TUsageTest>;

// Runs the tests in their order and stops at the first one that finds the key: that test,
// or nothing when no table refers to the row.
std::optional<TUsageTest> FindUsage(TdmDataManager& data, const TUsageTests& tests, qint64 key);
