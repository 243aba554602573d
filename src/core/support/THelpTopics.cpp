/*
 * Maps the context numbers used by the windows to pages of the help collection and builds the
 * address of a page. PageFor turns a number into a file name, and Address puts the namespace and
 * folder in front of it. An unknown number gives an empty name, which the caller has to replace,
 * for instance with ContentsPage.
 */
#include "core/support/THelpTopics.h"

namespace HelpTopics {

QString HelpNamespace() {
    return QStringLiteral("ru.ostrel.velunor.13");
}

QString HelpFolder() {
    return QStringLiteral("doc");
}

QString ContentsPage() {
    return QStringLiteral("index.html");
}

// Built on the first call and shared by reference afterwards. A new context constant needs a row
// here, or PageFor returns an empty string for it.
const QList<THelpTopic>& All() {
    // clang-format off
    static const QList<THelpTopic> topics = {
        {kGettingStarted, "start.html"},
        {kMainWindow, "mainwindow.html"},
        {kAccounts, "accounts.html"},
        {kIncomings, "incomings.html"},
        {kOutcomings, "outcomings.html"},
        {kCurrencies, "currencies.html"},
        {kTransfers, "transfers.html"},
        {kExchange, "exchange.html"},
        {kDebts, "debts.html"},
        {kPeriod, "period.html"},
        {kTemplates, "templates.html"},
        {kUsers, "users.html"},
        {kReports, "reports.html"},
        {kReportWriting, "report-writing.html"},
        {kGraphs, "graphs.html"},
        {kExport, "export.html"},
        {kCategories, "categories.html"},
        {kItems, "items.html"},
        {kMeasures, "measures.html"},
        {kContractors, "contractors.html"},
        {kBackup, "backup.html"},
        {kClearing, "clearing.html"},
        {kImport, "import.html"},
        {kStatementImport, "statement-import.html"},
        {kShortcuts, "shortcuts.html"},
        {kSettings, "settings.html"},
    };
    // clang-format on
    return topics;
}

QString PageFor(int context) {
    for (const THelpTopic& topic : All()) {
        if (topic.context == context)
            return QString::fromLatin1(topic.page);
    }
    return QString();
}

QString Address(const QString& page) {
    // One arg() call with three values replaces the markers in a single pass, so a "%1" inside
    // page is left as it is.
    return QStringLiteral("qthelp://%1/%2/%3").arg(HelpNamespace(), HelpFolder(), page);
}

}  // namespace HelpTopics
