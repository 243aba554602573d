#pragma once

#include <QList>
#include <QString>

// The help topics: each context number the program opens help with, and the page of the
// help collection that explains it. The pages live in the collection's virtual folder
// HelpFolder() under the namespace HelpNamespace().
struct THelpTopic {
    int context = 0;
    const char* page = nullptr;
};

namespace HelpTopics {

// Context numbers the windows use.
constexpr int kGettingStarted = 1;
constexpr int kMainWindow = 100;
constexpr int kAccounts = 1000;
constexpr int kIncomings = 2000;
constexpr int kOutcomings = 3000;
constexpr int kCurrencies = 4000;
constexpr int kTransfers = 5000;
constexpr int kExchange = 5100;
constexpr int kDebts = 5200;
constexpr int kPeriod = 6000;
constexpr int kTemplates = 7000;
constexpr int kUsers = 8000;
constexpr int kReports = 9000;
constexpr int kReportWriting = 9100;
constexpr int kGraphs = 10000;
constexpr int kExport = 11000;
constexpr int kCategories = 12000;
constexpr int kItems = 13000;
constexpr int kMeasures = 14000;
constexpr int kContractors = 15000;
constexpr int kBackup = 16000;
constexpr int kClearing = 17000;
constexpr int kImport = 18000;
constexpr int kStatementImport = 18100;
constexpr int kShortcuts = 19000;
constexpr int kSettings = 20000;

QString HelpNamespace();
QString HelpFolder();
// The page opened for the contents ("Содержание...") and for an unknown context.
QString ContentsPage();
const QList<THelpTopic>& All();
// The page of a context number; empty for a number no topic has.
QString PageFor(int context);
// The address of a page inside the collection (qthelp://...).
QString Address(const QString& page);

}  // namespace HelpTopics
