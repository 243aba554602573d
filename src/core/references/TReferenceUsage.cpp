/*
 * Looks a key up through the caller's list of referring columns, returning a copy of the first
 * hit.
 */
#include "core/references/TReferenceUsage.h"

#include "core/data/TdmDataManager.h"

std::optional<TUsageTest> FindUsage(TdmDataManager& data, const TUsageTests& tests, qint64 key) {
    for (const TUsageTest& test : tests)
        if (data.RecordExists(test.column, key, test.table))
            return test;
    // An empty list ends here too, so a row with no tests counts as unused.
    return std::nullopt;
}
