/*
 * Stores the rules that tie a piece of text in a bank operation to an article, a contractor or
 * both, and picks the rule for an operation. An unset article or contractor is a negative id in
 * memory and NULL in the table; Load and Store translate between the two. Load returns the rules
 * by ascending ID and Match takes the first that fits, so the lower ID wins.
 */
#include "core/statements/TImportRules.h"

#include "core/data/TOperationRefused.h"
#include "core/db/DbConnection.h"

namespace TImportRules {

QList<TImportRule> Load(DbConnection& db) {
    QList<TImportRule> rules;
    DbStatement q = db.prepare(
        QStringLiteral("SELECT ID, PATTERN, ARTICLE_ID, CONTRACTOR_ID FROM IMPORT_RULES ORDER BY ID"));
    while (q.next()) {
        TImportRule r;
        r.Id = q.int64(0);
        r.Pattern = q.text(1);
        r.ArticleId = q.isNull(2) ? -1 : q.int64(2);
        r.ContractorId = q.isNull(3) ? -1 : q.int64(3);
        rules.append(r);
    }
    return rules;
}

// A negative Id adds a rule, any other updates the rule with that ID. The checks all come before
// the write, so a refused rule changes nothing.
qint64 Store(DbConnection& db, const TImportRule& rule) {
    const QString pattern = rule.Pattern.trimmed();
    // Every text contains the empty one, so an empty pattern would match each operation in Match.
    if (pattern.isEmpty())
        throw TOperationRefused(QStringLiteral("Укажите текст, который должно содержать описание операции."));
    if (pattern.size() > 255)
        throw TOperationRefused(QStringLiteral("Текст правила длиннее 255 знаков: сократите его."));
    if (rule.ArticleId < 0 && rule.ContractorId < 0)
        throw TOperationRefused(QStringLiteral("Укажите статью или контрагента, которых задаёт правило."));
    // A negative id means the field is not set and passes. The table name is put into the text
    // because a parameter cannot stand for it; the calls below pass only fixed names.
    auto require = [&db](const QString& table, qint64 id, const QString& what) {
        if (id < 0)
            return;
        DbStatement q = db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE ID = :ID").arg(table));
        q.bindInt(QStringLiteral("ID"), id);
        const bool found = q.next();
        q.reset();
        if (!found)
            throw TOperationRefused(
                QStringLiteral("%1 с кодом %2 не найден в базе данных.").arg(what).arg(id));
    };
    require(QStringLiteral("ARTICLES"), rule.ArticleId, QStringLiteral("Статья"));
    require(QStringLiteral("CONTRACTORS"), rule.ContractorId, QStringLiteral("Контрагент"));
    // Both statements use the names :P, :A and :K, so the bindings below serve either. :ID exists
    // only in the UPDATE and is bound only for it.
    DbStatement s = db.prepare(
        rule.Id < 0
            ? QStringLiteral(
                  "INSERT INTO IMPORT_RULES (PATTERN, ARTICLE_ID, CONTRACTOR_ID) VALUES (:P, :A, :K)")
            : QStringLiteral("UPDATE IMPORT_RULES SET PATTERN = :P, ARTICLE_ID = :A, CONTRACTOR_ID = :K "
                             "WHERE ID = :ID"));
    s.bindText(QStringLiteral("P"), pattern);
    if (rule.ArticleId >= 0)
        s.bindInt(QStringLiteral("A"), rule.ArticleId);
    else
        s.bindNull(QStringLiteral("A"));
    if (rule.ContractorId >= 0)
        s.bindInt(QStringLiteral("K"), rule.ContractorId);
    else
        s.bindNull(QStringLiteral("K"));
    if (rule.Id >= 0)
        s.bindInt(QStringLiteral("ID"), rule.Id);
    s.exec();
    return rule.Id >= 0 ? rule.Id : db.lastInsertId();
}

// An ID that is not in the table deletes nothing and is no error.
void Remove(DbConnection& db, qint64 id) {
    DbStatement s = db.prepare(QStringLiteral("DELETE FROM IMPORT_RULES WHERE ID = :ID"));
    s.bindInt(QStringLiteral("ID"), id);
    s.exec();
}

// The pointer leads into rules, so the list must outlive it and stay unchanged. With «АЗС» before
// «АЗС 12» the description «Оплата азс 12» gets the first rule, as the order decides and not the
// longer pattern.
const TImportRule* Match(const QList<TImportRule>& rules, const QString& description, const QString& payee) {
    for (const TImportRule& r : rules)
        if (description.contains(r.Pattern, Qt::CaseInsensitive) ||
            payee.contains(r.Pattern, Qt::CaseInsensitive))
            return &r;
    return nullptr;
}

}  // namespace TImportRules
