#pragma once

#include <QStringList>

class DbConnection;

// Verifies the rules that bind the tables together: running totals equal the sums of
// the records, every transfer has exactly its two matching legs, exactly one main
// currency with rate 1, every built-in category is present, every operation's category
// exists. Returns one line per violation; an empty list means the database is consistent.
namespace InvariantCheck {

QStringList Run(DbConnection& connection);

}  // namespace InvariantCheck
