/*
 * Turns bank statement lines into operations of one account and checks each stage of that path.
 * Preview judges every line against what the book already holds and returns rows with a status, a
 * tick, a category and a contractor; a caller may edit a row and pass it to Recheck, and Import
 * then posts the rows and counts the outcome. The tests share the accounts and categories set up
 * by the fixture, and compare dump() before and after wherever an import must change nothing. The
 * last test covers the saved column mappings and the conditions under which mappings and rules are
 * refused.
 */
#include "../BooksFixture.h"
#include "core/app/TSession.h"
#include "core/data/TOperationRefused.h"
#include "core/operations/TPostingService.h"
#include "core/statements/TImportMappings.h"
#include "core/statements/TImportRules.h"
#include "core/statements/TStatementImport.h"

namespace {

// The sign of the amount gives the direction: a minus makes an expense, a plus an income. An empty
// bankId or payee stands for a statement that does not supply one, which is what sends the import
// to its other ways of matching.
TStatementLine Line(int lineNo, const QDateTime& date, const char* amount, const char* description,
                    const char* bankId = "", const char* payee = "") {
    TStatementLine l;
    l.LineNo = lineNo;
    l.Date = date;
    l.Amount = M(amount);
    l.Description = QString::fromUtf8(description);
    l.BankId = QString::fromUtf8(bankId);
    l.Payee = QString::fromUtf8(payee);
    return l;
}

TStatement Of(std::initializer_list<TStatementLine> lines) {
    TStatement s;
    s.Lines = lines;
    return s;
}

}  // namespace

class StatementImportTest : public BooksFixture {
protected:
    // The first argument of category is the kind: 1 for income, 2 for expenses. An expense line
    // given the salary category is therefore refused.
    StatementImportTest() {
        card = account(QStringLiteral("Карта"));
        other = account(QStringLiteral("Кошелёк"));
        food = category(2, "Продукты питания");
        salary = category(1, "Зарплата");
        fuel = category(2, "Топливо");
    }

    qint64 contractor(const QString& title) {
        return exec(QStringLiteral("INSERT INTO CONTRACTORS (TITLE) VALUES (:T)"),
                    {{QStringLiteral("T"), title}});
    }

    // Stores through the posting service rather than by plain SQL, so the history the tests rely
    // on obeys the same rules as real operations. The amount is given without a sign, since kind
    // holds the direction; a contractorId of -1 means none.
    qint64 post(TOperationKind kind, qint64 accountId, const QDateTime& date, const char* amount,
                const QString& comment, qint64 article, qint64 contractorId = -1) {
        TOperation op;
        op.UserId = 1;
        op.Date = date;
        op.AccountId = accountId;
        op.ArticleId = article;
        op.ContractorId = contractorId;
        op.Value = M(amount);
        op.Comments = comment;
        return TPostingService(*dm).StoreOperation(kind, op);
    }

    // Makes a new import on each call, with salary as the fallback for incomes and food for
    // expenses. It uses dm as it stands at that moment, so a test that switches the user with
    // open() calls it again afterwards.
    TStatementImport importer() {
        TStatementImport i(*dm);
        i.SetFallbackArticles(salary, food);
        return i;
    }

    qint64 card = -1, other = -1, food = -1, salary = -1, fuel = -1;
};

TEST_F(StatementImportTest, ReimportingTheSameStatementAddsNothing) {
    // Stops at once if a category was not obtained, since the later checks would then fail for a
    // misleading reason.
    ASSERT_GT(food, 0);
    ASSERT_GT(salary, 0);
    ASSERT_GT(fuel, 0);
    const TStatement statement = Of({
        Line(2, Day(2026, 1, 5), "-1234.56", "Пятёрочка"),
        Line(3, Day(2026, 1, 5), "-1234.56", "Пятёрочка"),  // the same purchase twice that day
        Line(4, Day(2026, 1, 6), "50000", "Зарплата", "TX-2"),
        Line(5, Day(2026, 1, 7), "-10", "Кофе", "TX-3"),
        Line(6, Day(2026, 1, 8), "-7", ""),  // a bank that writes no description
    });
    TStatementImport first = importer();
    QList<TImportRow> rows = first.Preview(card, statement);
    for (const TImportRow& r : rows) {
        EXPECT_EQ(r.Status, TImportStatus::New) << r.Line.LineNo << r.Reason.toStdString();
        EXPECT_TRUE(r.Ticked);
    }
    EXPECT_EQ(rows[0].Kind, TOperationKind::Outcoming);
    // The stored value loses its sign; the direction has moved into Kind.
    EXPECT_EQ(rows[0].Value, M("1234.56"));
    EXPECT_EQ(rows[2].Kind, TOperationKind::Incoming);
    const TImportSummary summary = first.Import(card, rows);
    EXPECT_EQ(summary.added, 5);
    // Expenses add up to 1234.56 + 1234.56 + 10 + 7 = 2486.12, which shows that the repeated
    // purchase was posted twice.
    EXPECT_EQ(total(card, false), M("2486.12"));
    EXPECT_EQ(total(card, true), M("50000"));
    EXPECT_EQ(count("OUTCOMINGS", "BANK_ID = 'TX-3'"), 1);
    expectConsistent();

    const QString before = dump();
    TStatementImport again = importer();
    QList<TImportRow> second = again.Preview(card, statement);
    // Each line now finds its counterpart, by bank id where it has one and otherwise by date,
    // amount and text. The line with no description has to be recognised as well.
    for (const TImportRow& r : second) {
        EXPECT_EQ(r.Status, TImportStatus::Duplicate) << r.Line.LineNo;
        EXPECT_FALSE(r.Ticked);
    }
    EXPECT_TRUE(second[3].Reason.contains(QStringLiteral("TX-3")));
    const TImportSummary none = again.Import(card, second);
    EXPECT_EQ(none.added, 0);
    EXPECT_EQ(none.duplicates, 5);
    // The whole book is compared, so even a stray change outside the operations would show.
    EXPECT_EQ(dump(), before);

    // The same lines belong to another account as new ones.
    for (const TImportRow& r : importer().Preview(other, statement))
        EXPECT_EQ(r.Status, TImportStatus::New);
}

TEST_F(StatementImportTest, ABankIdDecidesWhenBothSidesHaveOne) {
    // The stored expense has no bank id, as if it had been typed in by hand.
    post(TOperationKind::Outcoming, card, Day(2026, 1, 5), "10", QStringLiteral("Кофе"), food);
    TStatementImport i = importer();
    QList<TImportRow> rows = i.Preview(card, Of({Line(1, Day(2026, 1, 5), "-10", "Кофе", "A1"),
                                                 Line(2, Day(2026, 1, 5), "-10", "Кофе", "A2")}));
    // Neither has its id in the account, but a row without an id has that date, amount and text.
    EXPECT_EQ(rows[0].Status, TImportStatus::Duplicate);
    rows[1].Ticked = true;
    rows[0].Ticked = false;
    // Once rows with ids are there, only the ids tell lines apart.
    db().execute(QStringLiteral("UPDATE OUTCOMINGS SET BANK_ID = 'A0'"));
    // The stored row now has the id A0. A1 differs from it and is new despite the same date,
    // amount and text; A0 matches by id. The third line has no id to compare, so it falls back to
    // date, amount and text, and the same stored row makes it a duplicate too.
    rows = i.Preview(
        card, Of({Line(1, Day(2026, 1, 5), "-10", "Кофе", "A1"),
                  Line(2, Day(2026, 1, 5), "-10", "Кофе", "A0"), Line(3, Day(2026, 1, 5), "-10", "Кофе")}));
    EXPECT_EQ(rows[0].Status, TImportStatus::New);
    EXPECT_EQ(rows[1].Status, TImportStatus::Duplicate);
    // A line without an id is the stored row, as a statement in another format would show it.
    EXPECT_EQ(rows[2].Status, TImportStatus::Duplicate);
}

TEST_F(StatementImportTest, CategoriesAndContractorsAreLearnedMostRecentFirst) {
    const qint64 shop = contractor(QStringLiteral("Пятёрочка"));
    const qint64 station = contractor(QStringLiteral("Лукойл"));
    // The history is kept in one account and the preview is made for another, so what is learned
    // is not limited to the account of the statement.
    post(TOperationKind::Outcoming, other, Day(2025, 12, 1), "5", QStringLiteral("ООО ЛУКОЙЛ АЗС 7"), food);
    post(TOperationKind::Outcoming, other, Day(2025, 12, 20), "5", QStringLiteral("ООО ЛУКОЙЛ АЗС 7"), fuel,
         station);
    // For this contractor the expense of 15 December, with food, is later than that of 10
    // December, with fuel, so food is the category to suggest. The descriptions differ from the
    // previewed line, which leaves the contractor as the only link.
    post(TOperationKind::Outcoming, other, Day(2025, 12, 10), "5", QStringLiteral("покупка"), fuel, shop);
    post(TOperationKind::Outcoming, other, Day(2025, 12, 15), "5", QStringLiteral("другая"), food, shop);

    QList<TImportRow> rows =
        importer().Preview(card, Of({
                                     Line(1, Day(2026, 1, 2), "-700", "ООО ЛУКОЙЛ АЗС 7"),
                                     Line(2, Day(2026, 1, 3), "-300", "нечто", "", "пятёрочка"),
                                     Line(3, Day(2026, 1, 4), "-1", "неизвестно"),
                                 }));
    EXPECT_EQ(rows[0].ArticleId, fuel);  // the later of the two with that description
    EXPECT_EQ(rows[0].ContractorId, station);
    EXPECT_EQ(rows[1].ContractorId, shop);  // by its title, without regard to case
    EXPECT_EQ(rows[1].ArticleId, food);     // that contractor's most recent category
    EXPECT_EQ(rows[2].ArticleId, food);     // the fallback
    // Without a payee, a description that is a contractor's title names it.
    rows = importer().Preview(card, Of({Line(1, Day(2026, 1, 3), "-300", "ПЯТЁРОЧКА")}));
    EXPECT_EQ(rows[0].ContractorId, shop);
    EXPECT_EQ(rows[0].ArticleId, food);

    // A rule of the book comes before what was learned; the first rule that matches wins.
    TImportRules::Store(db(), {-1, QStringLiteral("азс"), food, shop});
    // Both rules match the description, but the one for "азс" was stored first. It replaces the
    // learned fuel and station with food and shop.
    TImportRules::Store(db(), {-1, QStringLiteral("лукойл"), fuel, -1});
    rows = importer().Preview(card, Of({Line(1, Day(2026, 1, 2), "-700", "ООО ЛУКОЙЛ АЗС 7")}));
    EXPECT_EQ(rows[0].ArticleId, food);
    EXPECT_EQ(rows[0].ContractorId, shop);

    // A contractor or category that goes away leaves its rules without it.
    const qint64 gone = contractor(QStringLiteral("Закрылся"));
    TImportRules::Store(db(), {-1, QStringLiteral("закрыл"), -1, gone});
    exec(QStringLiteral("DELETE FROM CONTRACTORS WHERE ID = :K"), {{QStringLiteral("K"), gone}});
    // The rule itself survives the deletion and only its contractor is reset to -1. A preview must
    // then not bring back the deleted id.
    EXPECT_EQ(TImportRules::Load(db()).last().ContractorId, -1);
    EXPECT_EQ(importer().Preview(card, Of({Line(1, Day(2026, 1, 2), "-1", "Закрылся")}))[0].ContractorId, -1);

    // The category the file names, by its path in the tree, comes first of all.
    TStatementLine named = Line(1, Day(2026, 1, 2), "-700", "ООО ЛУКОЙЛ АЗС 7");
    // The path is matched without regard to case or to blanks around the colon, and the top level
    // "Расходы" may be given or left out. The rule for "азс" would choose food here, so getting
    // fuel proves that the file's category wins.
    named.Category = QStringLiteral("Транспорт : топливо");
    rows = importer().Preview(card, Of({named}));
    EXPECT_EQ(rows[0].ArticleId, fuel);
    named.Category = QStringLiteral("Расходы:Транспорт:Топливо");
    EXPECT_EQ(importer().Preview(card, Of({named}))[0].ArticleId, fuel);
}

TEST_F(StatementImportTest, LinesThatCannotBeOperationsAreRefused) {
    TStatementImport i(*dm);  // no fallback categories
    TStatementLine dollars = Line(3, Day(2026, 1, 3), "-5", "Amazon");
    dollars.Currency = QStringLiteral("USD");
    TStatementLine rubles = Line(4, Day(2026, 1, 3), "-5", "Магазин");
    rubles.Currency = QStringLiteral("RUR");
    // One line for each reason to refuse: a zero amount, no category to be found, and a foreign
    // currency. The ruble line must get past the currency check and fail for want of a category
    // only, as its reason shows.
    QList<TImportRow> rows = i.Preview(card, Of({Line(1, Day(2026, 1, 2), "0", "Ноль"),
                                                 Line(2, Day(2026, 1, 2), "-1", "???"), dollars, rubles}));
    EXPECT_EQ(rows[0].Status, TImportStatus::Refused);
    EXPECT_TRUE(rows[0].Reason.contains(QStringLiteral("нулю")));
    EXPECT_EQ(rows[1].Status, TImportStatus::Refused);
    EXPECT_TRUE(rows[1].Reason.contains(QStringLiteral("статья")));
    EXPECT_EQ(rows[2].Status, TImportStatus::Refused);
    EXPECT_TRUE(rows[2].Reason.contains(QStringLiteral("USD"))) << rows[2].Reason.toStdString();
    EXPECT_EQ(rows[3].Status, TImportStatus::Refused);  // RUR is the ruble, but no category either
    EXPECT_TRUE(rows[3].Reason.contains(QStringLiteral("статья")));
    for (const TImportRow& r : rows)
        EXPECT_FALSE(r.Ticked);

    // The user picks a category in the grid: the line can go in.
    rows[1].ArticleId = food;
    // Recheck judges the edited row again, and once nothing stands in its way sets the tick as
    // well.
    i.Recheck(rows[1]);
    EXPECT_EQ(rows[1].Status, TImportStatus::New);
    EXPECT_TRUE(rows[1].Ticked);
    // A category of the wrong kind is refused by the posting rules, the other line still goes in.
    rows[3].ArticleId = salary;
    i.Recheck(rows[3]);
    // Import writes the outcome back into the rows, so a refusal by the posting rules can be read
    // from the row afterwards. Of the four lines one is added; the zero amount, the dollars and
    // the wrong category make three refused.
    const TImportSummary summary = i.Import(card, rows);
    EXPECT_EQ(summary.added, 1);
    EXPECT_EQ(summary.refused, 3);
    EXPECT_EQ(rows[3].Status, TImportStatus::Refused);
    EXPECT_TRUE(rows[3].Reason.contains(QStringLiteral("расходам"))) << rows[3].Reason.toStdString();
    EXPECT_EQ(count("OUTCOMINGS"), 1);
    expectConsistent();
}

TEST_F(StatementImportTest, ACancelledImportLeavesTheFileAsItWas) {
    QList<TStatementLine> lines;
    // Each line gets its own bank id, so none can pass for another. The days run from 1 to 28 and
    // start over, which keeps every date inside January.
    for (int n = 0; n < 250; ++n)
        lines.append(
            Line(n + 1, Day(2026, 1, 1 + n % 28), "-1.5", "Покупка", QByteArray::number(n).constData()));
    TStatement statement;
    statement.Lines = lines;
    TStatementImport i = importer();
    QList<TImportRow> rows = i.Preview(card, statement);
    const QString before = dump();
    int calls = 0;
    // Returning false cancels the import. The callback does so on its third call or as soon as 200
    // lines are done, so the import is stopped before its end however often progress is reported.
    const TImportSummary summary =
        i.Import(card, rows, [&](int done, int) { return ++calls < 3 && done < 200; });
    EXPECT_EQ(summary.added, 0);
    EXPECT_EQ(dump(), before);
    // The same rows are used again, so a cancelled import must leave them ready to be imported:
    // 250 lines of 1.5 make 375.
    EXPECT_EQ(i.Import(card, rows).added, 250);
    EXPECT_EQ(total(card, false), M("375"));
    expectConsistent();
}

TEST_F(StatementImportTest, ATotalThatWouldNotFitRefusesTheWholeStatement) {
    // The account starts 10000 units, that is 1.00, below the largest amount. Either income alone
    // would fit, but 0.5 + 0.75 = 1.25 does not, and the expense of 5 does not make room for them.
    const qint64 full =
        account(QStringLiteral("Почти полный"), kRub, Money::fromUnits(Money::kMaxUnits - 10000));
    TStatementImport i = importer();
    QList<TImportRow> rows = i.Preview(
        full, Of({Line(1, Day(2026, 1, 1), "-5", "Расход"), Line(2, Day(2026, 1, 2), "0.5", "Доход"),
                  Line(3, Day(2026, 1, 3), "0.75", "Ещё доход")}));
    // Taken one at a time the lines are all acceptable; the limit is checked only when Import adds
    // them up.
    for (const TImportRow& r : rows)
        ASSERT_EQ(r.Status, TImportStatus::New);
    const QString before = dump();
    try {
        i.Import(full, rows);
        FAIL() << "the balance over the limit was taken";
    } catch (const TOperationRefused& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Почти полный"))) << e.Message().toStdString();
    }
    // The refusal covers the lines that would have fitted as well: none of them may stay in the
    // book.
    EXPECT_EQ(dump(), before);
    expectConsistent();
}

TEST_F(StatementImportTest, AUserWithoutTheRightToAddIsRefused) {
    const qint64 clerk = user(QStringLiteral("Маша"));
    exec(QStringLiteral("UPDATE USERS SET CAN_CREATE_OWN = 0 WHERE ID = :U"), {{QStringLiteral("U"), clerk}});
    const qint64 own = account(QStringLiteral("Свой"), kRub, Money(), clerk);
    const qint64 admins = account(QStringLiteral("Чужой"), kRub, Money(), 1);
    open(clerk, false);
    // The right is checked already in Preview, before anything could be posted.
    EXPECT_THROW(importer().Preview(own, Of({Line(1, Day(2026, 1, 1), "-1", "x")})), TOperationRefused);
    exec(QStringLiteral("UPDATE USERS SET CAN_CREATE_OWN = 1 WHERE ID = :U"), {{QStringLiteral("U"), clerk}});
    // The user is opened again after the update, so that the session starts with the changed
    // right.
    open(clerk, false);
    EXPECT_NO_THROW(importer().Preview(own, Of({Line(1, Day(2026, 1, 1), "-1", "x")})));
    // Somebody else's account stays closed.
    EXPECT_THROW(importer().Preview(admins, Of({Line(1, Day(2026, 1, 1), "-1", "x")})), TOperationRefused);
}

TEST_F(StatementImportTest, MappingsAreFoundByTheirHeader) {
    // The numbers are column positions counted from 0: here the date is the first column of the
    // header and the amount the third.
    TCsvMapping m;
    m.Date = 0;
    m.Amount = 2;
    const QStringList header{QStringLiteral("Дата"), QStringLiteral("Описание"), QStringLiteral("Сумма")};
    TImportMappings::Save(db(), QStringLiteral("Сбер"), header, m);
    // Blanks around the column names are ignored, but the columns must all be there: the single
    // date column below finds no mapping and gives an empty name.
    EXPECT_EQ(TImportMappings::ForHeader(
                  db(), {QStringLiteral(" Дата"), QStringLiteral("Описание"), QStringLiteral("Сумма ")}),
              QStringLiteral("Сбер"));
    EXPECT_TRUE(TImportMappings::ForHeader(db(), {QStringLiteral("Дата")}).isEmpty());
    m.Description = 1;
    TImportMappings::Save(db(), QStringLiteral("сбер"), header, m);  // replaces it, whatever the case
    EXPECT_EQ(TImportMappings::Names(db()), QStringList{QStringLiteral("сбер")});
    EXPECT_EQ(TImportMappings::Load(db(), QStringLiteral("сбер"))->Description, 1);
    // No column is set in this mapping, and without a date and an amount a statement could not be
    // read, so it is refused. A blank name is refused too.
    TCsvMapping broken;
    EXPECT_THROW(TImportMappings::Save(db(), QStringLiteral("x"), header, broken), TOperationRefused);
    EXPECT_THROW(TImportMappings::Save(db(), QStringLiteral("  "), header, m), TOperationRefused);
    // A rule must set a category or a contractor, needs a text to look for that is not blank, and
    // may only name a category that exists.
    EXPECT_THROW(TImportRules::Store(db(), {-1, QStringLiteral("кофе"), -1, -1}), TOperationRefused);
    EXPECT_THROW(TImportRules::Store(db(), {-1, QStringLiteral(" "), food, -1}), TOperationRefused);
    EXPECT_THROW(TImportRules::Store(db(), {-1, QStringLiteral("кофе"), 99999, -1}), TOperationRefused);
}
