#pragma once

#include "core/db/DbConnection.h"

#include <QDate>

#include <functional>
#include <optional>

// The category summary that reports read as REP_ARTICLES: for every income and expense
// category with a non-zero total, its own total in the main currency (CVALUE), the total
// of everything below it (SUB_VALUE), its place in a depth-first walk of the tree
// (LIST_ORDER, siblings by title, then by key) and its depth (ALEVEL, 1 for a root).
//
// The rows live in a temporary table of the connection that shadows the file's own
// REP_ARTICLES: two people reporting at once never see each other's rows, and a report
// takes no write lock on the shared file. Amounts are summed exactly per account and
// converted to the main currency once per rate.
class TArticlesSummary {
public:
    struct Request {
        int userId = 0;        // whose operations count...
        bool isAdmin = false;  // ...unless the one asking is an administrator: then everyone's
        QDate from;            // both bounds inclusive
        QDate to;
        bool operator==(const Request&) const = default;
    };
    // Called now and then with the work done and the whole; false cancels the build.
    using Progress = std::function<bool(qsizetype done, qsizetype total)>;

    explicit TArticlesSummary(DbConnection& connection);

    // Fills the table for the request unless it already holds it and no row of the file
    // changed since. False when cancelled (the table is then empty). Database errors
    // propagate as DbError.
    bool Build(const Request& request, const Progress& progress = {});
    // The next Build fills the table whatever it holds.
    void Invalidate() { m_built.reset(); }
    // Whether the last Build filled the table (rather than finding it up to date).
    bool Rebuilt() const { return m_rebuilt; }

private:
    void CreateTable();

    DbConnection& m_connection;
    std::optional<Request> m_built;
    DbConnection::ChangeStamp m_stamp;
    bool m_rebuilt = false;
};
