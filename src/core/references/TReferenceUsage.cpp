#include "TReferenceUsage.h"

#include "TdmDataManager.h"

std::optional<TUsageTest> FindUsage(TdmDataManager& data, const TUsageTests& tests, qint64 key) {
    for (const TUsageTest& test : tests)
        if (data.RecordExists(test.column, key, test.table))
            return test;
    return std::nullopt;
}
