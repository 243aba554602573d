/*
 * Checks, stores and guesses the description of a CSV statement's columns. One table pairs the
 * column members with their JSON keys, and both ToText and FromText walk it, so what one writes
 * the other finds. FromText and Guess may return a mapping that lacks required columns; Problem is
 * the separate test to make before reading a file.
 */
#include "core/statements/TCsvMapping.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

// Pairs a JSON key with a pointer to the member it fills, so that one loop serves all columns. A
// column left out of the table is not saved, and a renamed key makes mappings stored earlier read
// that column as -1.
struct Field {
    const char* key;
    int TCsvMapping::*column;
};

// clang-format off
const Field kFields[] = {
    {"date", &TCsvMapping::Date},           {"amount", &TCsvMapping::Amount},
    {"debit", &TCsvMapping::Debit},         {"credit", &TCsvMapping::Credit},
    {"description", &TCsvMapping::Description}, {"contractor", &TCsvMapping::Contractor},
    {"category", &TCsvMapping::Category},   {"comment", &TCsvMapping::Comment},
    {"currency", &TCsvMapping::Currency},   {"bankId", &TCsvMapping::BankId},
};
// clang-format on

}  // namespace

QString TCsvMapping::Problem() const {
    if (Date < 0)
        return QStringLiteral("Укажите столбец с датой операции.");
    // One of Debit and Credit is enough: a statement may list only outgoing or only incoming
    // money.
    if (Amount < 0 && Debit < 0 && Credit < 0)
        return QStringLiteral("Укажите столбец с суммой или столбцы прихода и расхода.");
    // TCsvStatementReader::Read looks at Amount first and would ignore the other two columns, so a
    // mix is refused here.
    if (Amount >= 0 && (Debit >= 0 || Credit >= 0))
        return QStringLiteral(
            "Укажите либо столбец суммы со знаком, либо столбцы прихода и расхода, но не то и "
            "другое вместе.");
    if (Separator != ';' && Separator != ',' && Separator != '\t')
        return QStringLiteral("Разделитель столбцов должен быть точкой с запятой, запятой или табуляцией.");
    return QString();
}

QString TCsvMapping::ToText() const {
    QJsonObject o;
    o.insert(QStringLiteral("encoding"), Encoding == TStatementText::Encoding::Utf8
                                             ? QStringLiteral("utf-8")
                                             : QStringLiteral("windows-1251"));
    o.insert(QStringLiteral("separator"), QString(Separator));
    o.insert(QStringLiteral("header"), HasHeader);
    for (const Field& f : kFields)
        o.insert(QLatin1String(f.key), this->*f.column);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Fails only when the text is not a JSON object or the separator is not exactly one character. The
// rest falls back: an unknown encoding to UTF-8, a missing header flag to true, a missing or
// non-numeric column to -1.
std::optional<TCsvMapping> TCsvMapping::FromText(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    TCsvMapping m;
    m.Encoding = o.value(QStringLiteral("encoding")).toString() == QLatin1String("windows-1251")
                     ? TStatementText::Encoding::Windows1251
                     : TStatementText::Encoding::Utf8;
    const QString separator = o.value(QStringLiteral("separator")).toString();
    if (separator.size() != 1)
        return std::nullopt;
    m.Separator = separator.at(0);
    m.HasHeader = o.value(QStringLiteral("header")).toBool(true);
    for (const Field& f : kFields)
        m.*f.column = o.value(QLatin1String(f.key)).toInt(-1);
    return m;
}

TCsvMapping TCsvMapping::Guess(const QStringList& header) {
    // clang-format off
    struct Word { int TCsvMapping::* column; const char* words; };
    // The order matters, because a header cell goes to the first free column with a word inside
    // its name. Debit and Credit stand before Amount so that «Сумма расхода» becomes Debit,
    // although it also holds «сумма».
    static const Word kWords[] = {
        {&TCsvMapping::Date, "дата|date"},
        {&TCsvMapping::Debit, "расход|списание|дебет|debit|withdrawal"},
        {&TCsvMapping::Credit, "приход|поступление|зачисление|кредит|credit|deposit"},
        {&TCsvMapping::Amount, "сумма|amount"},
        {&TCsvMapping::Description, "описание|назначение|description|details"},
        {&TCsvMapping::Contractor, "контрагент|получатель|payee|counterparty"},
        {&TCsvMapping::Category, "категория|статья|category"},
        {&TCsvMapping::Comment, "комментарий|примечание|comment|memo|note"},
        {&TCsvMapping::Currency, "валюта|currency"},
        {&TCsvMapping::BankId, "номер операции|идентификатор|transaction id|id операции"},
    };
    // clang-format on
    TCsvMapping m;
    for (int i = 0; i < header.size(); ++i) {
        const QString name = header.at(i).trimmed().toLower();
        for (const Word& w : kWords) {
            // A column keeps the first cell that matched; a later cell of the same kind is still
            // tried against the remaining columns.
            if (m.*w.column >= 0)
                continue;
            const QStringList words = QString::fromUtf8(w.words).split('|');
            bool hit = false;
            for (const QString& word : words)
                hit = hit || name.contains(word);
            if (hit) {
                m.*w.column = i;
                break;
            }
        }
    }
    // Problem refuses both forms together, so the split columns win. The header
    // «Дата;Сумма;Приход;Расход» ends with Date 0, Credit 2, Debit 3 and Amount back at -1.
    if (m.Amount >= 0 && (m.Debit >= 0 || m.Credit >= 0))
        m.Amount = -1;
    return m;
}
