/*
 * Names the sample file and fixes what its generator makes.
 */
#include "core/data/TSampleHousehold.h"

#include <QDir>

namespace SampleHousehold {

QString FileName() {
    return QStringLiteral("Пример семьи.vdb");
}

QString PathIn(const QString& folder) {
    return QDir(folder).filePath(FileName());
}

TDemoDataGenerator::Options Options(const QDate& today) {
    TDemoDataGenerator::Options options;
    options.operations = 900;
    options.seed = 2026;
    // Both ends count: for today 2026-03-10 the year starts on 2025-03-11.
    options.firstDay = today.addYears(-1).addDays(1);
    options.lastDay = today;
    return options;
}

}  // namespace SampleHousehold
