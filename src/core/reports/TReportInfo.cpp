/*
 * Turns the values of report definition files into report entries and finds one by its title. Load
 * passes the values of each *.rep file in a folder to FromValues, and FindReport searches the list
 * that comes out.
 */
#include "core/reports/TReportInfo.h"

#include "core/reports/TDefinitionIndex.h"

#include <QDir>

// A key the definition lacks gives an empty text, and a flag then rests on what
// TDefinitionIndex::IsSet makes of that text.
TReportInfo TReportInfo::FromValues(const QHash<QString, QString>& values) {
    auto text = [&values](const char* name) { return values.value(QString::fromLatin1(name)); };
    auto flag = [&text](const char* name) { return TDefinitionIndex::IsSet(text(name)); };
    TReportInfo info;
    info.Title = text("TITLE");
    info.FrfFile = text("FRF");
    info.SqlFile = text("SQL");
    info.Group = text("GROUP");
    info.SelectRange = flag("SELECT_RANGE");
    info.SelectDate = flag("SELECT_DATE");
    info.SelectUser = flag("SELECT_USER");
    info.SelectPeriod = flag("SELECT_PERIOD");
    info.RangeTitle = text("RANGE_TITLE");
    info.RangeField = text("RANGE_FIELD");
    info.RangeListSource = text("RANGE_LIST_SOURCE");
    info.RangeListSourceFilter = text("RANGE_LIST_SOURCE_FILTER");
    info.RangeListSourceFiltered = flag("RANGE_LIST_SOURCE_FILTERED");
    info.RangeKeyField = text("RANGE_KEY_FIELD");
    info.RangeListField = text("RANGE_LIST_FIELD");
    return info;
}

namespace TReportDefinitions {

QList<TReportInfo> Load(const QString& folder) {
    QList<TReportInfo> reports;
    const QDir dir(folder);
    // A folder that does not exist gives an empty list, not an error.
    if (!dir.exists())
        return reports;
    // The sorting matters beyond display: of two definitions with the same title, FindReport
    // returns the one whose file name comes first.
    for (const QString& name : dir.entryList({QStringLiteral("*.rep")}, QDir::Files, QDir::Name))
        reports.append(TReportInfo::FromValues(TDefinitionIndex::ReadValues(dir.filePath(name))));
    return reports;
}

int FindReport(const QList<TReportInfo>& reports, const QString& title) {
    for (qsizetype i = 0; i < reports.size(); ++i)
        if (reports.at(i).Title == title)
            return int(i);
    return -1;
}

}  // namespace TReportDefinitions
