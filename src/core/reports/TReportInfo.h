#pragma once

#include <QHash>
#include <QList>
#include <QString>

// One report definition (reports/*.rep): the report's name, its statement and layout files
// (in the reports folder), the panel list it also appears in, and the selectors it offers.
struct TReportInfo {
    QString Title;
    QString FrfFile;  // the layout
    QString SqlFile;
    QString Group;  // "ACCOUNTS", "INCOMINGS", "OUTCOMINGS" or anything else
    bool SelectRange = false;
    bool SelectDate = false;
    bool SelectUser = false;
    bool SelectPeriod = false;
    QString RangeTitle;
    QString RangeField;
    QString RangeListSource;
    QString RangeListSourceFilter;
    bool RangeListSourceFiltered = false;
    QString RangeKeyField;
    QString RangeListField;

    static TReportInfo FromValues(const QHash<QString, QString>& values);
};

namespace TReportDefinitions {

// Every definition of the folder in file-name order. Throws std::runtime_error (a message
// for the user) when a definition file cannot be read.
QList<TReportInfo> Load(const QString& folder);
// The first definition titled exactly so; -1 when there is none.
int FindReport(const QList<TReportInfo>& reports, const QString& title);

}  // namespace TReportDefinitions
