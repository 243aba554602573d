// Commands that post, remove and sum operations: the same core services the dialogs use.
#include "cli/CliCommand.h"
#include "core/app/ConnectionString.h"
#include "core/app/TVariables.h"
#include "core/data/TAmountLimits.h"
#include "core/data/TDemoDataGenerator.h"
#include "core/data/TPeriodRules.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/db/DbTypes.h"
#include "core/operations/TAmountRules.h"
#include "core/operations/TPostingService.h"

#include <QRegularExpression>

namespace {

// The field of the dialogs each amount option stands for, as the messages name it.
QString FieldOf(const QString& option) {
    if (option == QLatin1String("quantity"))
        return QStringLiteral("Количество");
    if (option == QLatin1String("price"))
        return QStringLiteral("Цена");
    if (option == QLatin1String("dst-amount"))
        return QStringLiteral("Сумма получения");
    // Also the answer for a name not listed above, so a new amount option needs its own line or
    // the messages will name the wrong field.
    return QStringLiteral("Сумма");
}

// Amounts are written with a full stop and at most four decimals; one the money type
// cannot hold is refused, naming its field.
Money AmountOption(const CliContext& ctx, const QString& name) {
    // Passes "12", "-0.5" and "+3.1234"; refuses ".5", "1.", "1,5", "1e3" and "1.23456". A sign is
    // let through, so this is no test for a positive amount. Being static, the pattern is built
    // once.
    static const QRegularExpression format(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]{1,4})?$"));
    const QString text = ctx.args.required(name);
    if (!format.match(text).hasMatch())
        throw CliFailure(
            QStringLiteral("--%1: в поле «%2» должно быть число с точкой и не больше чем с четырьмя "
                           "знаками после неё, например 1234.56.")
                .arg(name, FieldOf(name)));
    // The pattern limits the decimals but not the digits before the stop, so a number too large
    // for Money gets this far and is refused by the parse.
    Money::ParseError error;
    const std::optional<Money> value = Money::parse(text, error);
    if (!value)
        throw CliFailure(
            QStringLiteral("--%1: %2").arg(name, TAmountLimits::ParseMessage(error, FieldOf(name))));
    return *value;
}

// An empty result means the option was absent, which keeps it apart from a given 0. An option that
// is present but malformed still throws.
std::optional<Money> OptionalAmount(const CliContext& ctx, const QString& name) {
    if (!ctx.args.has(name))
        return std::nullopt;
    return AmountOption(ctx, name);
}

// The fallback is for an absent option only. A date that is given but wrong, such as 2024-02-30,
// throws and is not replaced by the fallback. Callers pass an invalid QDate as the fallback to
// mean "no bound".
QDate DateOption(const CliContext& ctx, const QString& name, const QDate& fallback) {
    if (!ctx.args.has(name))
        return fallback;
    QDate date = QDate::fromString(ctx.args.value(name), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw CliFailure(QStringLiteral("--%1 needs a date YYYY-MM-DD").arg(name));
    return date;
}

// The fallback has two roles: -2 makes the option required, and another value is returned when the
// option is absent. So a missing --account throws, a missing --contractor gives -1 and a missing
// --user gives 1 where the caller asks for that.
qint64 IdOption(const CliContext& ctx, const QString& name, qint64 fallback = -1) {
    if (!ctx.args.has(name)) {
        if (fallback == -2)
            throw CliFailure(QStringLiteral("option --%1 is required").arg(name));
        return fallback;
    }
    // The default of -1 lies outside the accepted range, so it fails the next test just as a
    // negative ID does. Zero passes.
    qint64 id = ctx.args.integer(name, -1);
    if (id < 0)
        throw CliFailure(QStringLiteral("--%1 needs an ID").arg(name));
    return id;
}

// Must stay equal to the -2 that IdOption compares with; if the two drift apart, a missing
// required option is returned as an ID instead of being refused.
constexpr qint64 kRequiredId = -2;

// A missing --date means the session's work date, which need not be today.
QDateTime OperationDate(const CliContext& ctx) {
    return DbTypes::wallClock(DateOption(ctx, QStringLiteral("date"), ctx.variables->Session().WorkDate()));
}

// The common end of the commands that post something. The store call is an argument of this one,
// so it has finished before anything is printed, and if it throws no ID appears.
int PrintId(CliContext& ctx, qint64 id) {
    *ctx.out << id << '\n';
    return 0;
}

// The part that incomes, expenses and debts share. Options are read in the order of the lines, so
// with several mistakes the first in this order is the one reported. ContractorId is -1 when no
// contractor is named.
TOperation OperationFromOptions(const CliContext& ctx) {
    TOperation op;
    op.UserId = IdOption(ctx, QStringLiteral("user"), 1);
    op.Date = OperationDate(ctx);
    op.AccountId = IdOption(ctx, QStringLiteral("account"), kRequiredId);
    op.Value = AmountOption(ctx, QStringLiteral("amount"));
    op.ContractorId = IdOption(ctx, QStringLiteral("contractor"));
    op.Comments = ctx.args.value(QStringLiteral("comment"));
    return op;
}

// Adds what an income or expense has beyond a debt. The article is required; item and measure
// become -1 when absent, while quantity and price stay empty.
TOperation AddOperationFromOptions(const CliContext& ctx) {
    TOperation op = OperationFromOptions(ctx);
    op.ArticleId = IdOption(ctx, QStringLiteral("article"), kRequiredId);
    op.ItemId = IdOption(ctx, QStringLiteral("item"));
    op.MeasureId = IdOption(ctx, QStringLiteral("measure"));
    op.Quantity = OptionalAmount(ctx, QStringLiteral("quantity"));
    op.Price = OptionalAmount(ctx, QStringLiteral("price"));
    return op;
}

// Incomes and expenses differ only in the kind passed in. The options are parsed before
// StoreOperation is entered, so a bad one stops the command with nothing stored.
int AddOperation(CliContext& ctx, TOperationKind kind) {
    TPostingService posting(*ctx.data);
    return PrintId(ctx, posting.StoreOperation(kind, AddOperationFromOptions(ctx)));
}

// Builds the operation and throws it away. Because the command parses through the same function, a
// rule added there holds for both; the other checks that build an operation or transfer work the
// same way.
void CheckAddOperation(const CliContext& ctx) {
    AddOperationFromOptions(ctx);
}

int AddIncome(CliContext& ctx) {
    return AddOperation(ctx, TOperationKind::Incoming);
}

// The core calls an expense "outcoming"; Delete relies on the same pairing.
int AddExpense(CliContext& ctx) {
    return AddOperation(ctx, TOperationKind::Outcoming);
}

// Here --from and --to are account IDs, while for balances they are dates. DstValue and Ratio are
// not set: a plain transfer has one amount, and ExchangeFromOptions fills them in for an exchange.
TTransfer TransferFromOptions(const CliContext& ctx) {
    TTransfer t;
    t.UserId = IdOption(ctx, QStringLiteral("user"), 1);
    t.Date = OperationDate(ctx);
    t.SrcAccountId = IdOption(ctx, QStringLiteral("from"), kRequiredId);
    t.DstAccountId = IdOption(ctx, QStringLiteral("to"), kRequiredId);
    t.SrcValue = AmountOption(ctx, QStringLiteral("amount"));
    t.Comments = ctx.args.value(QStringLiteral("comment"));
    return t;
}

int Transfer(CliContext& ctx) {
    TPostingService posting(*ctx.data);
    return PrintId(ctx, posting.StoreTransfer(TransferFromOptions(ctx)));
}

void CheckTransfer(const CliContext& ctx) {
    TransferFromOptions(ctx);
}

// Starts from a plain transfer and adds the received amount and the rate. One of the two is given
// and TAmountRules works out the other, with each step taking the fields left by the step before.
TTransfer ExchangeFromOptions(const CliContext& ctx) {
    TTransfer t = TransferFromOptions(ctx);
    const bool byRate = ctx.args.has(QStringLiteral("rate"));
    // Equality catches both mistakes at once: neither option gives false == false and both give
    // true == true. Exactly one option makes the sides differ and passes.
    if (byRate == ctx.args.has(QStringLiteral("dst-amount")))
        throw CliFailure(QStringLiteral("exchange needs either --rate R or --dst-amount B"));
    // The amounts follow the rules of the exchange dialog: the source amount first, then
    // the rate or the amount received.
    TAmountRules::ExchangeResult r = TAmountRules::SetSource(TAmountRules::Exchange{}, t.SrcValue);
    // Has to be tested before r.fields goes into the next step, as r is overwritten there and the
    // refusal would be lost.
    if (r.refused)
        throw CliFailure(QStringLiteral("--amount: %1").arg(r.message));
    if (byRate) {
        bool ok = false;
        const double rate = ctx.args.value(QStringLiteral("rate")).toDouble(&ok);
        if (!ok)
            throw CliFailure(
                QStringLiteral("--rate: Курс обмена должен быть числом с точкой, например 92.5."));
        r = TAmountRules::SetRate(r.fields, rate);
        if (r.refused)
            throw CliFailure(QStringLiteral("--rate: %1").arg(r.message));
    } else {
        // The received amount goes through AmountOption and so follows the format of --amount,
        // with at most four decimals; the rate above is a plain double without that limit.
        r = TAmountRules::SetDestination(r.fields, AmountOption(ctx, QStringLiteral("dst-amount")));
        if (r.refused)
            throw CliFailure(QStringLiteral("--dst-amount: %1").arg(r.message));
    }
    // Both values are read back from the fields and not from the options, because one of them was
    // never typed: with --rate it is the destination, with --dst-amount the rate.
    t.DstValue = r.fields.destination;
    t.Ratio = r.fields.rate;
    return t;
}

int Exchange(CliContext& ctx) {
    TPostingService posting(*ctx.data);
    return PrintId(ctx, posting.StoreExchange(ExchangeFromOptions(ctx)));
}

void CheckExchange(const CliContext& ctx) {
    ExchangeFromOptions(ctx);
}

// The names are matched exactly, so "Given" is refused. The variable has no starting value; each
// branch either sets it or throws, and a new branch must do the same.
TDebtKind DebtKindOption(const CliContext& ctx) {
    const QString kindName = ctx.args.required(QStringLiteral("kind"));
    TDebtKind kind;
    if (kindName == QLatin1String("received"))
        kind = TDebtKind::Received;
    else if (kindName == QLatin1String("repaid"))
        kind = TDebtKind::Repaid;
    else if (kindName == QLatin1String("given"))
        kind = TDebtKind::Given;
    else if (kindName == QLatin1String("returned"))
        kind = TDebtKind::Returned;
    else
        throw CliFailure(QStringLiteral("--kind is one of received, repaid, given, returned"));
    return kind;
}

// The kind is read first, so a wrong --kind is reported ahead of mistakes in the other options.
// CheckDebt keeps the same order and gives the same message.
int Debt(CliContext& ctx) {
    const TDebtKind kind = DebtKindOption(ctx);
    TPostingService posting(*ctx.data);
    return PrintId(ctx, posting.StoreDebt(kind, OperationFromOptions(ctx)));
}

void CheckDebt(const CliContext& ctx) {
    DebtKindOption(ctx);
    OperationFromOptions(ctx);
}

// The kind of row to remove (income, expense or transfer) and its ID.
std::pair<QString, qint64> DeleteTarget(const CliContext& ctx) {
    const QStringList kinds{QStringLiteral("income"), QStringLiteral("expense"), QStringLiteral("transfer")};
    QString kind;
    // Goes on after the first match in order to find a second: with --income 5 --transfer 7, kind
    // is already "income" when transfer is reached, and the command is refused.
    for (const QString& k : kinds) {
        if (!ctx.args.has(k))
            continue;
        if (!kind.isEmpty())
            throw CliFailure(QStringLiteral("delete takes one of --income, --expense, --transfer"));
        kind = k;
    }
    if (kind.isEmpty())
        throw CliFailure(QStringLiteral("delete needs --income ID, --expense ID or --transfer ID"));
    // The kind is also the name of the option that holds the ID. It is known to be present here,
    // so what IdOption can still refuse is the value.
    return {kind, IdOption(ctx, kind, kRequiredId)};
}

void CheckDelete(const CliContext& ctx) {
    DeleteTarget(ctx);
}

int Delete(CliContext& ctx) {
    // The order matters: the choice below tests positions 0 and 1 and treats what is left as a
    // transfer. A fourth kind added to DeleteTarget alone would therefore be deleted as a
    // transfer.
    const QStringList kinds{QStringLiteral("income"), QStringLiteral("expense"), QStringLiteral("transfer")};
    const auto [kind, id] = DeleteTarget(ctx);
    ctx.data->SetPeriod(QDate(), QDate());  // whatever period the settings hold
    bool removed = kind == kinds[0]   ? ctx.data->DeleteIncoming(id)
                   : kind == kinds[1] ? ctx.data->DeleteOutcoming(id)
                                      : ctx.data->DeleteTransfer(id);
    // The delete calls report a refusal by returning false, so without this test a row that was
    // not removed would look like success.
    if (!removed)
        throw CliFailure(
            QStringLiteral("%1 %2 was not removed (no such row, a leg of a transfer, or the database "
                           "refused)")
                .arg(kind)
                .arg(id));
    return 0;
}

int Recalc(CliContext& ctx) {
    ctx.data->RecalcAccountBalances();
    return 0;
}

// The database FILE is itself the first positional argument, so a code makes two.
void CheckSetMainCurrency(const CliContext& ctx) {
    if (ctx.args.positional.size() < 2)
        throw CliFailure(QStringLiteral("set-main-currency needs the currency CODE"));
}

int SetMainCurrency(CliContext& ctx) {
    // Repeated here because at(1) must not be called on a shorter list.
    CheckSetMainCurrency(ctx);
    const QString code = ctx.args.positional.at(1);
    if (!ctx.data->SetMainCurrency(code))
        throw CliFailure(
            QStringLiteral("%1 did not become the main currency (unknown code, or its rate is 0)").arg(code));
    return 0;
}

// The parsed values are dropped; the calls are made for what they throw. Whether the two dates fit
// together is left to Balances.
void CheckBalances(const CliContext& ctx) {
    if (ctx.args.has(QStringLiteral("user")))
        IdOption(ctx, QStringLiteral("user"));
    DateOption(ctx, QStringLiteral("from"), QDate());
    DateOption(ctx, QStringLiteral("to"), QDate());
}

// Prints a tab-separated table: a header, a line for each account and a TOTAL line, with the same
// columns in the same order throughout.
int Balances(CliContext& ctx) {
    TdmDataManager& data = *ctx.data;
    const QDate from = DateOption(ctx, QStringLiteral("from"), QDate());
    const QDate to = DateOption(ctx, QStringLiteral("to"), QDate());
    // Comes before SetPeriod, so bounds that are refused do not replace the period in use.
    if (const QString problem = TPeriodRules::BoundsProblem(from, to); !problem.isEmpty())
        throw CliFailure(problem);
    // Set before the accounts and the totals are read, so that both are taken for the same period.
    data.SetPeriod(from, to);

    // Four is also the most decimals AmountOption accepts, so --exact can show an amount of 0.0001
    // that two decimals cannot.
    const int decimals = ctx.args.has(QStringLiteral("exact")) ? 4 : 2;
    // This one list gives the headings, the fields read for each row and the fields summed, so a
    // column is added or moved here and nowhere else.
    const QStringList money{QStringLiteral("START_BALANCE"),
                            QStringLiteral("IN1"),
                            QStringLiteral("IN2"),
                            QStringLiteral("OUT1"),
                            QStringLiteral("OUT2"),
                            QStringLiteral("DIF"),
                            QStringLiteral("START_PERIOD_BALANCE"),
                            QStringLiteral("END_PERIOD_BALANCE"),
                            QStringLiteral("CUR_BALANCE"),
                            QStringLiteral("CUR_BALANCE_MAIN")};
    // A missing value becomes an empty cell and not a zero, and the cell is still written so that
    // later columns keep their place.
    auto text = [decimals](const QVariant& v) {
        return v.isValid() ? v.value<Money>().toString(decimals) : QString();
    };
    QTextStream& out = *ctx.out;
    out << "ID\tTITLE\tCURRENCY\t" << money.join(QLatin1Char('\t')) << '\n';
    TQueryModel& accounts = data.tbAccounts();
    for (int row = 0; row < accounts.RowCount(); ++row) {
        QStringList line{accounts.Value(row, QStringLiteral("ID")).toString(),
                         accounts.Value(row, QStringLiteral("TITLE")).toString(),
                         accounts.Value(row, QStringLiteral("CURRENCY")).toString()};
        for (const QString& field : money)
            line << text(accounts.Value(row, field));
        out << line.join(QLatin1Char('\t')) << '\n';
    }
    // The empty second cell stands under TITLE; without it the currency and the sums would move
    // one column to the left.
    QStringList total{QStringLiteral("TOTAL"), QString(), data.GetMainCurrency().Title};
    for (const QString& field : money) {
        // The try is inside the loop so that a sum too large for Money spoils its own cell and the
        // remaining columns are still totalled. A field that has no sum gives an empty cell.
        try {
            std::optional<Money> sum = data.AccountsTotal(field);
            total << (sum ? sum->toString(decimals) : QString());
        } catch (const std::overflow_error&) {
            total << kSumTooLarge;
        }
    }
    out << total.join(QLatin1Char('\t')) << '\n';
    return 0;
}

TDemoDataGenerator::Options GenerateOptions(const CliContext& ctx) {
    TDemoDataGenerator::Options options;
    // The default of -1 lets one test refuse both a missing and a negative count. Zero is allowed.
    options.operations = ctx.args.integer(QStringLiteral("operations"), -1);
    if (options.operations < 0)
        throw CliFailure(QStringLiteral("generate needs --operations N (N >= 0)"));
    // Without --seed the generator gets 1 each time. The cast makes a negative seed a large
    // unsigned one: -1 becomes 18446744073709551615.
    options.seed = quint64(ctx.args.integer(QStringLiteral("seed"), 1));
    return options;
}

void CheckGenerate(const CliContext& ctx) {
    GenerateOptions(ctx);
}

// The lambda holds r and options by reference and fills r while CreateDatabase runs, so both are
// declared before the call and the counts are read after it. When the database is not created the
// command returns 1 and prints no counts.
int Generate(CliContext& ctx) {
    const TDemoDataGenerator::Options options = GenerateOptions(ctx);
    // The history goes into the new file before it gets its name.
    TDemoDataGenerator::Result r;
    if (!ctx.data->CreateDatabase(
            MakeCreateConnectionString(ctx.file, ctx.password),
            [&](DbConnection& connection) { r = TDemoDataGenerator::Fill(connection, options); }))
        return 1;
    *ctx.out << "incomings\t" << r.incomings << "\noutcomings\t" << r.outcomings << "\ntransfers\t"
             << r.transfers << '\n';
    return 0;
}

// Builds the option sets for the table below. It is unrelated to the type
// TDemoDataGenerator::Options in spite of the shared name.
QSet<QString> Options(std::initializer_list<const char*> names) {
    QSet<QString> set;
    for (const char* n : names)
        set.insert(QString::fromLatin1(n));
    return set;
}

}  // namespace

// Ties each command name to its usage text, its options and its functions. The two add commands
// share one option set and one check, so a change to either reaches both. An option that a
// function reads must also stand in that command's set.
std::vector<CliCommand> OperationCliCommands() {
    const QSet<QString> operation = Options({"account", "article", "amount", "date", "contractor", "item",
                                             "quantity", "price", "measure", "comment", "user"});
    // The exchange command takes this set and adds its two own options, so an option added here
    // reaches both commands.
    const QSet<QString> transfer = Options({"from", "to", "amount", "date", "comment", "user"});
    return {
        {QStringLiteral("add-income"),
         QStringLiteral(
             "add-income FILE --account ID --article ID --amount A [--date D] [--contractor ID] [--item ID]\n"
             "      [--quantity Q] [--price P] [--measure ID] [--comment T] [--user ID]   prints the new ID"),
         operation,
         {},
         true,
         &AddIncome,
         true,
         &CheckAddOperation},
        {QStringLiteral("add-expense"),
         QStringLiteral("add-expense FILE ...   the same options as add-income"),
         operation,
         {},
         true,
         &AddExpense,
         true,
         &CheckAddOperation},
        {QStringLiteral("transfer"),
         QStringLiteral("transfer FILE --from ID --to ID --amount A [--date D] [--comment T] [--user ID]"),
         transfer,
         {},
         true,
         &Transfer,
         true,
         &CheckTransfer},
        {QStringLiteral("exchange"),
         QStringLiteral(
             "exchange FILE --from ID --to ID --amount A (--rate R | --dst-amount B) [--date D] ..."),
         transfer + Options({"rate", "dst-amount"}),
         {},
         true,
         &Exchange,
         true,
         &CheckExchange},
        {QStringLiteral("debt"),
         QStringLiteral(
             "debt FILE --kind received|repaid|given|returned --account ID --contractor ID --amount A ..."),
         Options({"kind", "account", "contractor", "amount", "date", "comment", "user"}),
         {},
         true,
         &Debt,
         true,
         &CheckDebt},
        {QStringLiteral("delete"),
         QStringLiteral("delete FILE (--income ID | --expense ID | --transfer ID)"),
         Options({"income", "expense", "transfer"}),
         {},
         true,
         &Delete,
         true,
         &CheckDelete},
        {QStringLiteral("recalc"),
         QStringLiteral("recalc FILE            rebuild the accounts' running totals"),
         {},
         {},
         true,
         &Recalc,
         false},
        {QStringLiteral("set-main-currency"),
         QStringLiteral("set-main-currency FILE CODE"),
         {},
         {},
         true,
         &SetMainCurrency,
         true,
         &CheckSetMainCurrency},
        {QStringLiteral("balances"),
         QStringLiteral("balances FILE [--from D] [--to D] [--user ID] [--exact]   balances of the accounts"),
         Options({"from", "to", "user"}), Options({"exact"}), true, &Balances, true, &CheckBalances},
        {QStringLiteral("generate"),
         QStringLiteral("generate FILE --operations N [--seed S]   a new database with a realistic history"),
         Options({"operations", "seed"}),
         {},
         false,
         &Generate,
         true,
         &CheckGenerate},
    };
}
