#pragma once

#include <QList>
#include <QString>

class DbConnection;

// The book of import rules: "описание содержит … → статья …, контрагент …". A statement
// line whose description or payee contains the pattern (without regard to case) takes the
// rule's category and contractor; the first rule in the book that matches wins.
struct TImportRule {
    qint64 Id = -1;
    QString Pattern;
    qint64 ArticleId = -1;  // -1: the rule sets no category
    qint64 ContractorId = -1;
};

namespace TImportRules {

QList<TImportRule> Load(DbConnection& db);
// Adds (Id -1) or changes a rule; returns its ID. Throws TOperationRefused for an empty
// pattern, a rule that sets nothing, or a category or contractor that is not there.
qint64 Store(DbConnection& db, const TImportRule& rule);
void Remove(DbConnection& db, qint64 id);
// The first rule of the list that matches the text; nothing when none does.
const TImportRule* Match(const QList<TImportRule>& rules, const QString& description, const QString& payee);

}  // namespace TImportRules
