#pragma once

#include "core/data/TFirstGenerationSource.h"

#include <QString>

#include <functional>

class DbConnection;

// What an import copied.
struct TImportResult {
    qint64 currencies = 0;  // copied or matched by code
    qint64 accounts = 0;
    qint64 categories = 0;  // categories and subcategories
    qint64 operations = 0;  // incomes and expenses
    qint64 templates = 0;
    QString mainCurrencyCode;  // the main currency afterwards
    QString Summary() const;
};

// Copies the currencies, accounts, categories, incomes, expenses and templates of a
// first-generation file into the open database, adding to what it holds, in one transaction:
// either everything is copied or nothing. Every copied row belongs to the given user.
//
// Currencies are matched by code: a known code updates that currency (its old main mark
// included), an unknown one is added; the old main currency becomes the only main one, and
// the rates are rescaled so that its rate is 1. Old categories become groups under the
// income or expense root, old subcategories their children; old keys are translated through
// maps held in temporary tables of the connection (categories and subcategories told apart
// by the group mark and the kind, since their old keys may coincide). The running totals are
// recounted from the records at the end, and the consistency check must pass.
namespace TFirstGenerationImport {

// The stages in order, as the progress window shows them.
const QStringList& Stages();

// Called as each stage begins (its index into Stages()) and now and then during it with the
// same index; answering false cancels the import (everything is rolled back).
using Progress = std::function<bool(int stage)>;

// Throws TImportError naming the stage and what was missing (a table, a column, a row an old
// key refers to); the database is then unchanged.
TImportResult Run(DbConnection& connection, TFirstGenerationSource& source, qint64 userId,
                  const Progress& progress = {});

}  // namespace TFirstGenerationImport
