#pragma once

#include "core/data/TDemoDataGenerator.h"

#include <QDate>
#include <QString>

// The sample household offered to a newcomer: a year of made-up history up to today in a
// file of its own in the user's data folder, to try every window on before entering real
// money.
namespace SampleHousehold {

// The file's name inside the folder.
QString FileName();
// The full path of the sample in the folder.
QString PathIn(const QString& folder);
// What the generator makes: a year up to today (a few hundred operations, transfers,
// exchanges and debts among them).
TDemoDataGenerator::Options Options(const QDate& today);

}  // namespace SampleHousehold
