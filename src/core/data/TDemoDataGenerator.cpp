/*
 * Fills a database with a made-up household history: accounts, contractors, goods and dated
 * operations, all written inside one transaction. Constant tables describe the material, and a
 * seeded generator decides what is drawn from them. Fill first inserts the reference rows and
 * remembers their ids, then turns the weights into lists in which an entry is repeated, and
 * finally walks the period from its first day, writing incomes, expenses, transfers, exchanges and
 * debts. The categories must already exist, since they are looked up and not created. The
 * operation rows go straight into their tables, so the running totals are recounted once at the
 * end, before the commit.
 */
#include "core/data/TDemoDataGenerator.h"

#include "core/data/BuiltinArticles.h"
#include "core/data/TRunningTotals.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/db/DbTypes.h"
#include "core/support/Money.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cmath>
#include <map>
#include <vector>

namespace {

// SplitMix64: small, fast, and the same sequence on every platform and library.
class Random {
public:
    // The whole state is this one number, so an equal seed replays equal draws. Adding, removing
    // or reordering a draw anywhere in Fill changes everything generated after it.
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next() {
        // The addition and the multiplications are meant to wrap around at 64 bits, which unsigned
        // arithmetic guarantees.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n of 1 or less it answers 0 without using up a draw, so a one-element
    // list does not advance the sequence. The bias of the remainder is negligible for the small n
    // used here.
    int below(int n) { return n <= 1 ? 0 : int(next() % quint64(n)); }
    // The top 53 bits are divided by 2 to the power 53, which a double holds exactly, so the
    // result can be 0 but never reaches 1.
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    // As unit() stays below 1, a p of 1 always succeeds and a p of 0 never does.
    bool chance(double p) { return unit() < p; }
    // A whole number of kopecks between the two amounts (in roubles), most often in
    // round-ish figures.
    Money amount(double from, double to) {
        // The product of two draws averages a quarter, which pulls amounts towards the lower end.
        // For 150 to 6000 with both draws at 0.5 the result is 150 + 5850 * 0.25 = 1612.50.
        double v = from + (to - from) * unit() * unit();  // small amounts are more common
        qint64 kopecks = qint64(std::llround(v * 100));
        // Four times in ten the kopecks are cut off, not rounded: 1612.50 becomes 1612.00.
        if (chance(0.4))
            kopecks = (kopecks / 100) * 100;
        // Comes after the cut, which could turn an amount below one rouble into zero; the result
        // is thus at least one kopeck.
        if (kopecks < 1)
            kopecks = 1;
        // Money counts in hundredths of a kopeck here, hence the factor: 1612 roubles are 161200
        // kopecks and 16120000 units.
        return Money::fromUnits(kopecks * 100);
    }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        // The list must not be empty: below(0) answers 0, and element 0 would then be read from
        // nothing. Callers either check for this or rely on the tables above having entries.
        return items[size_t(below(int(items.size())))];
    }

private:
    quint64 m_state;
};

// The values are written as they stand into CURRENCY_ID, so they must agree with the currency ids
// of the database. The insertion of goods uses a literal 1 for roubles.
enum Currency { kRub = 1, kUsd = 2, kEur = 3 };

// Describes an account to create. Each currency needs at least two entries in the table, because a
// transfer looks for a second account of the same currency and picks from what it finds.
struct AccountDef {
    const char* title;
    // A null pointer is stored as NULL.
    const char* comment;
    int currency;
    // Any other value is a USERS.ID: 1 for the administrator, 2 for the user that Fill inserts.
    // The 0 is stored as NULL.
    int owner;     // 0: shared by everybody
    double start;  // opening balance in the account's currency
    // Relative to the sum of the weights, which is 99 in this table: the salary card with 34 gets
    // about a third of the picks. Debts and exchanges ignore it and choose evenly among the
    // accounts of a currency.
    int weight;    // how often ordinary operations use it
};

const AccountDef kAccounts[] = {
    {"Наличные", "Кошелёк и заначка дома", kRub, 0, 15000, 30},
    {"Зарплатная карта", "Карта, на которую приходит зарплата", kRub, 1, 42000, 34},
    {"Кредитная карта", nullptr, kRub, 0, 0, 10},
    {"Накопительный счёт", "Отложенные деньги на отпуск и ремонт", kRub, 0, 100000, 3},
    {"Кошелёк Марии", nullptr, kRub, 2, 5000, 12},
    {"Доллары (наличные)", nullptr, kUsd, 0, 500, 4},
    {"Валютный вклад", "Вклад в долларах, проценты раз в квартал", kUsd, 1, 3000, 1},
    {"Евро (наличные)", "Остались после поездки", kEur, 0, 300, 3},
    {"Карта в евро", nullptr, kEur, 2, 0, 2},
};

// Describes a thing to buy. Its group becomes a parent row in ITEMS, and the same text links it to
// the categories through CategoryDef::itemGroup.
struct ItemDef {
    const char* title;
    const char* group;
    int measure;      // MEASURES.ID of the creation script
    // The middle of the price's path: operations start at about half of it and end at about one
    // and a half times it.
    double price;     // roubles
    bool fractional;  // sold by weight or volume
};

const ItemDef kItems[] = {
    {"Хлеб", "Продукты", 1, 45, false},
    {"Молоко", "Продукты", 3, 80, true},
    {"Сыр", "Продукты", 2, 650, true},
    {"Яблоки", "Продукты", 2, 120, true},
    {"Картофель", "Продукты", 2, 45, true},
    {"Кофе в зёрнах", "Продукты", 5, 750, false},
    {"Гречка", "Продукты", 5, 95, false},
    {"Бензин АИ-95", "Топливо", 3, 52, true},
    {"Дизельное топливо", "Топливо", 3, 58, true},
    {"Парацетамол", "Лекарства", 5, 60, false},
    {"Витамины", "Лекарства", 5, 450, false},
    {"Стиральный порошок", "Хозяйство", 5, 450, false},
    {"Лампочка", "Хозяйство", 1, 120, false},
    {"Краска для стен", "Хозяйство", 3, 380, true},
    {"Занятие с репетитором", "Услуги", 6, 1200, false},
};

// Describes how operations of one category look. The title must match an article of the database
// exactly, as that is how the category is found; one without a match is left out.
struct CategoryDef {
    const char* title;
    // How many times the category enters the list that is drawn from. The expense weights add up
    // to 84, so food with 30 gets about 36% of the expenses when every title is found.
    int weight;
    // The range of an ordinary amount. It does not bind an operation with goods, whose value is
    // price times quantity.
    double from, to;  // roubles
    // This list and the next may be empty; the operation then goes without a contractor or a
    // comment.
    std::vector<const char*> contractors;
    std::vector<const char*> comments;
    // Null for no goods. Otherwise it must name a group that has at least one entry in kItems,
    // since an item is picked from that group without a check.
    const char* itemGroup;  // goods offered with this category
};

const std::vector<CategoryDef>& ExpenseCategories() {
    // Built on the first call and kept until the program ends, which lets Category hold plain
    // pointers into it.
    static const std::vector<CategoryDef> defs = {
        {"Продукты питания",
         30,
         150,
         6000,
         {"Пятёрочка", "Магнит", "Перекрёсток", "ВкусВилл", "Лента", "Ашан"},
         {"Покупки на неделю", "Хлеб и молоко", "Продукты к празднику", "Закупка на дачу", "Овощи на рынке"},
         "Продукты"},
        {"Питание вне дома",
         8,
         250,
         3500,
         {"Шоколадница", "Теремок", "Столовая на работе"},
         {"Обед с коллегами", "Кофе по дороге на работу", "Ужин в ресторане", "Пицца на выходных"},
         nullptr},
        {"Квартплата",
         1,
         3000,
         12000,
         {"УК «Жилкомсервис»"},
         {"Квартплата за месяц", "Квартплата с долгом"},
         nullptr},
        {"Электроэнергия", 1, 600, 3500, {"Мосэнергосбыт"}, {"Показания счётчика переданы"}, nullptr},
        {"Вода", 1, 300, 1500, {"Мосводоканал"}, {}, nullptr},
        {"Ремонт",
         1,
         1500,
         40000,
         {"Леруа Мерлен", "ОБИ"},
         {"Ремонт в ванной", "Обои в детскую"},
         "Хозяйство"},
        {"Хозяйственные товары", 4, 100, 2500, {"Fix Price", "Леруа Мерлен"}, {"Бытовая химия"}, "Хозяйство"},
        {"Топливо",
         6,
         1000,
         4000,
         {"Лукойл", "Газпромнефть", "Роснефть"},
         {"Заправка по дороге на дачу", "Полный бак", "Заправка перед поездкой"},
         "Топливо"},
        {"Общественный транспорт",
         6,
         50,
         2500,
         {"Мосгортранс"},
         {"Пополнение «Тройки»", "Проездной на месяц"},
         nullptr},
        {"Такси",
         3,
         250,
         1500,
         {"Яндекс Такси"},
         {"Такси из аэропорта", "Поздно вернулись из гостей"},
         nullptr},
        {"Обслуживание автомобиля",
         1,
         2000,
         25000,
         {"Автосервис «Мотор»"},
         {"Замена масла", "Шиномонтаж"},
         nullptr},
        {"Лекарства",
         3,
         150,
         3000,
         {"Аптека «Ригла»", "Аптека 36,6"},
         {"Лекарства от простуды", "Витамины детям"},
         "Лекарства"},
        {"Стоматология", 1, 2500, 30000, {"Клиника «Улыбка»"}, {"Пломба", "Чистка зубов"}, nullptr},
        {"Детский сад и школа", 1, 1000, 8000, {}, {"Оплата продлёнки", "Сбор на подарок учителю"}, nullptr},
        {"Кружки и секции",
         1,
         1500,
         6000,
         {"Бассейн «Дельфин»"},
         {"Бассейн, абонемент", "Занятия английским"},
         "Услуги"},
        {"Одежда и обувь",
         3,
         900,
         15000,
         {"Спортмастер", "Zara", "Wildberries"},
         {"Зимние ботинки", "Куртка ребёнку", "Джинсы"},
         nullptr},
        {"Красота и гигиена", 2, 200, 3000, {"Магнит Косметик"}, {"Стрижка"}, nullptr},
        {"Мобильная связь", 1, 300, 900, {"МТС", "Билайн"}, {"Абонентская плата"}, nullptr},
        {"Домашний интернет", 1, 500, 900, {"Ростелеком"}, {}, nullptr},
        {"Отпуск и путешествия",
         1,
         5000,
         80000,
         {"Аэрофлот", "РЖД"},
         {"Билеты на море", "Гостиница в Казани"},
         nullptr},
        {"Кино, театры, концерты",
         2,
         400,
         5000,
         {"Киномакс"},
         {"Кино всей семьёй", "Билеты в театр"},
         nullptr},
        {"Книги", 1, 300, 2000, {"Читай-город", "Ozon"}, {}, nullptr},
        {"Домашние животные",
         2,
         200,
         4000,
         {"Зоомагазин «Четыре лапы»"},
         {"Корм для кота", "Прививка собаке"},
         nullptr},
        {"Подарки",
         2,
         500,
         7000,
         {"Ozon", "Wildberries"},
         {"Подарок маме на день рождения", "Подарки к Новому году"},
         nullptr},
        {"Банковские комиссии", 1, 30, 600, {"Сбербанк"}, {"Комиссия за перевод"}, nullptr},
    };
    return defs;
}

const std::vector<CategoryDef>& IncomeCategories() {
    static const std::vector<CategoryDef> defs = {
        {"Основная часть", 4, 40000, 120000, {"ООО «Ромашка»"}, {"Зарплата за месяц"}, nullptr},
        {"Аванс", 4, 20000, 60000, {"ООО «Ромашка»"}, {"Аванс"}, nullptr},
        {"Премия", 1, 10000, 80000, {"ООО «Ромашка»"}, {"Квартальная премия", "Премия к празднику"}, nullptr},
        {"Проценты по вкладам", 1, 100, 3000, {"Сбербанк"}, {"Капитализация процентов"}, nullptr},
        {"Кешбэк и бонусы", 2, 50, 1500, {"Тинькофф"}, {"Кешбэк за месяц"}, nullptr},
        {"Подработка", 1, 3000, 25000, {}, {"Перевод текста", "Ремонт компьютера соседу"}, nullptr},
        {"Продажа вещей", 1, 500, 15000, {"Авито"}, {"Продали детскую коляску", "Старый велосипед"}, nullptr},
        {"Подарки", 1, 1000, 10000, {}, {"Подарок на день рождения"}, nullptr},
    };
    return defs;
}

const std::vector<const char*> kPeople = {"Иван Петрович Сидоров", "Ольга Николаевна", "Сергей (сосед)",
                                          "Брат Алексей"};
const std::vector<const char*> kTransferComments = {"Снятие наличных", "Пополнение карты",
                                                    "Погашение кредитной карты",
                                                    "Перевод на накопительный счёт", "Отложили на отпуск"};
const std::vector<const char*> kExchangeComments = {"Обмен в банке", "Купили валюту к поездке",
                                                    "Продали остаток валюты"};
const std::vector<const char*> kDebtComments = {"Занял до зарплаты", "Вернул долг", "Дал в долг на ремонт",
                                                "Отдали часть долга"};

// Ties the id found in the database to its description. The same pair appears in a list as many
// times as its weight says.
struct Category {
    qint64 id;
    const CategoryDef* def;
};

struct Account {
    qint64 id;
    int currency;
    int owner;
    int weight;
};

// Inserts one row and returns its id. The keys of the map are the parameter names without the
// colon, and an invalid QVariant stands for NULL. The id is read straight after the insert, before
// another insert on the connection can replace it.
qint64 InsertReturningId(DbConnection& c, const QString& sql, const QVariantMap& values) {
    DbStatement s = c.prepare(sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s.bind(it.key(), it.value());
    s.exec();
    return c.lastInsertId();
}

// Roubles per unit of the currency on a day of the history: a slow climb with some noise.
double RateOn(int currency, double progress, Random& random) {
    // The dollar goes from 28 to 90 and the euro from 35 to 98 as progress runs from 0 to 1. The
    // lambda inCurrency repeats this line without the noise, so a change here belongs there too.
    double base = currency == kUsd ? 28.0 + 62.0 * progress : 35.0 + 63.0 * progress;
    // Up to 3% either way: a dollar at half way, 59, comes out between 57.23 and 60.77.
    double noisy = base * (1.0 + (random.unit() - 0.5) * 0.06);
    return std::round(noisy * 10000.0) / 10000.0;
}

}  // namespace

// Expects a database that already has its default categories, the built-in special ones and the
// administrator as user 1. A missing special category, or none of the ordinary ones found, throws
// before the commit is reached.
TDemoDataGenerator::Result TDemoDataGenerator::Fill(DbConnection& c, const Options& options) {
    Random random(options.seed ^ 0x5EEDF00Dull);
    Result result;
    DbTransaction transaction(c);

    // The second member of the household, with the ordinary rights.
    c.execute(QStringLiteral(
        "INSERT INTO USERS (ID, NAME, PASSWD, IS_ADMIN, IS_ENCODED, CAN_CREATE_OWN, CAN_MODIFY_REF, "
        "CAN_MODIFY_OWN, "
        "CAN_MODIFY_OTH, CAN_DELETE_OWN, CAN_DELETE_OTH) VALUES (2, 'maria', '', 0, 0, 1, 1, 1, 0, 1, 0)"));

    std::vector<Account> accounts;
    for (const AccountDef& a : kAccounts) {
        qint64 id = InsertReturningId(
            c,
            QStringLiteral("INSERT INTO ACCOUNTS (TITLE, COMMENTS, START_BALANCE, CURRENCY_ID, USER_ID) "
                           "VALUES (:T, :C, :S, :CUR, :U)"),
            {{QStringLiteral("T"), QString::fromUtf8(a.title)},
             {QStringLiteral("C"), a.comment ? QVariant(QString::fromUtf8(a.comment)) : QVariant()},
             {QStringLiteral("S"), QVariant::fromValue(Money::fromDouble(a.start))},
             {QStringLiteral("CUR"), a.currency},
             {QStringLiteral("U"), a.owner ? QVariant(a.owner) : QVariant()}});
        // Keeps the order of kAccounts. The vector does not grow after this loop, so indexes into
        // it and the pointers src and dst taken later stay valid.
        accounts.push_back({id, a.currency, a.owner, a.weight});
    }

    // Contractors named by any category, then the people of the debts.
    QHash<QString, qint64> contractors;
    // Returns the id for a title and inserts the row only the first time: the employer is named by
    // three income categories but gets one row.
    auto contractor = [&](const char* title) {
        QString t = QString::fromUtf8(title);
        auto it = contractors.constFind(t);
        if (it != contractors.constEnd())
            return it.value();
        qint64 id = InsertReturningId(c, QStringLiteral("INSERT INTO CONTRACTORS (TITLE) VALUES (:T)"),
                                      {{QStringLiteral("T"), t}});
        contractors.insert(t, id);
        return id;
    };
    for (const auto* list : {&IncomeCategories(), &ExpenseCategories()})
        for (const CategoryDef& d : *list)
            for (const char* k : d.contractors)
                contractor(k);
    // Kept apart from the map of contractors, so only debts refer to these people.
    std::vector<qint64> people;
    for (const char* p : kPeople)
        people.push_back(InsertReturningId(
            c, QStringLiteral("INSERT INTO CONTRACTORS (TITLE, PHONE, COMMENTS) VALUES (:T, :P, :C)"),
            {{QStringLiteral("T"), QString::fromUtf8(p)},
             {QStringLiteral("P"),
              QStringLiteral("+7 9%1").arg(random.below(100000000), 9, 10, QLatin1Char('0'))},
             {QStringLiteral("C"), QStringLiteral("Знакомый, иногда занимаем друг у друга")}}));

    // Goods, grouped.
    QHash<QString, qint64> itemGroups;
    struct Item {
        qint64 id;
        const ItemDef* def;
    };
    // Filled under the same text that CategoryDef::itemGroup holds, so an operation finds its
    // goods without asking the database.
    QHash<QString, std::vector<Item>> itemsByGroup;
    for (const ItemDef& d : kItems) {
        QString group = QString::fromUtf8(d.group);
        if (!itemGroups.contains(group))
            itemGroups.insert(
                group,
                InsertReturningId(c, QStringLiteral("INSERT INTO ITEMS (TITLE, IS_GROUP) VALUES (:T, 1)"),
                                  {{QStringLiteral("T"), group}}));
        // The group's row is inserted before its first item, because its id is needed here as
        // PARENT_ID.
        qint64 id = InsertReturningId(
            c,
            QStringLiteral("INSERT INTO ITEMS (TITLE, PARENT_ID, IS_GROUP, PRICE, CURRENCY_ID, MEASURE_ID) "
                           "VALUES (:T, :P, 0, :PRICE, 1, :M)"),
            {{QStringLiteral("T"), QString::fromUtf8(d.title)},
             {QStringLiteral("P"), itemGroups.value(group)},
             {QStringLiteral("PRICE"), QVariant::fromValue(Money::fromDouble(d.price))},
             {QStringLiteral("M"), d.measure}});
        itemsByGroup[group].push_back({id, &d});
    }

    // Categories of the default profile, found by title; weights give a realistic mix.
    auto categories = [&](int opType, const std::vector<CategoryDef>& defs) {
        std::vector<Category> weighted;
        DbStatement q =
            c.prepare(QStringLiteral("SELECT ID FROM ARTICLES WHERE OP_TYPE = :T AND TITLE = :TITLE "
                                     "AND UID IS NULL ORDER BY ID LIMIT 1"));
        for (const CategoryDef& d : defs) {
            q.bindInt(QStringLiteral("T"), opType)
                .bindText(QStringLiteral("TITLE"), QString::fromUtf8(d.title));
            if (q.next()) {
                qint64 id = q.int64(0);
                q.reset();
                for (int w = 0; w < d.weight; ++w)
                    weighted.push_back({id, &d});
            }
        }
        // Some missing titles are tolerated, but an empty list is not, since the main loop picks
        // from it without a check.
        if (weighted.empty())
            throw DbError(DbError::Kind::Engine, 0, QStringLiteral("the database has no categories to fill"));
        return weighted;
    };
    const std::vector<Category> incomeCategories =
        categories(BuiltinArticles::kIncomings, IncomeCategories());
    const std::vector<Category> expenseCategories =
        categories(BuiltinArticles::kOutcomings, ExpenseCategories());
    // Unlike the ordinary categories, each of these is required: transfers, exchanges and debts
    // have no substitute for it.
    auto special = [&](const QString& uid) {
        QVariant id = c.scalar(QStringLiteral("SELECT ID FROM ARTICLES WHERE UID = '%1'").arg(uid));
        if (!id.isValid())
            throw DbError(DbError::Kind::Engine, 0, QStringLiteral("missing built-in category %1").arg(uid));
        return id.toLongLong();
    };
    const qint64 transferArticle = special(BuiltinArticles::kTransfer);
    const qint64 exchangeArticle = special(BuiltinArticles::kExchange);
    const qint64 debtIn = special(BuiltinArticles::kDebtIncoming);
    const qint64 debtOut = special(BuiltinArticles::kDebtOutcoming);
    const qint64 retDebtIn = special(BuiltinArticles::kRetDebtIncoming);
    const qint64 retDebtOut = special(BuiltinArticles::kRetDebtOutcoming);

    // Holds indexes into accounts, each repeated by weight, so that an even pick gives a weighted
    // choice.
    std::vector<size_t> weightedAccounts;
    for (size_t i = 0; i < accounts.size(); ++i)
        for (int w = 0; w < accounts[i].weight; ++w)
            weightedAccounts.push_back(i);
    // The same indexes once each, by currency, for the cases where the currency decides.
    std::map<int, std::vector<size_t>> byCurrency;
    for (size_t i = 0; i < accounts.size(); ++i)
        byCurrency[accounts[i].currency].push_back(i);

    const QString columns = QStringLiteral(
        " (USER_ID, CDATE, COMMENTS, CVALUE, ACCOUNT_ID, ARTICLE_ID, ITEM_ID, CONTRACTOR_ID, QUANTITY, "
        "MEASURE_ID, "
        "PRICE, TRANSFER_ID) VALUES (:U, :D, :C, :V, :A, :R, :I, :K, :Q, :M, :P, :T)");
    DbStatement insertIncoming =
        c.prepare(QStringLiteral("INSERT INTO ") + TRunningTotals::Table(TOperationKind::Incoming) + columns);
    DbStatement insertOutcoming = c.prepare(QStringLiteral("INSERT INTO ") +
                                            TRunningTotals::Table(TOperationKind::Outcoming) + columns);
    DbStatement insertTransfer = c.prepare(QStringLiteral(
        "INSERT INTO TRANSFERS (USER_ID, TR_DATETIME, SRC_ACCNT_ID, DST_ACCNT_ID, SRC_VALUE, DST_VALUE, "
        "SRC_DST_RATIO, COMMENTS) VALUES (:U, :D, :S, :DST, :SV, :DV, :R, :C)"));

    // One row of the income or the expense table. A zero in item, contractor, measure or transfer
    // means none and is stored as NULL.
    struct Row {
        qint64 user = 1;
        QString date;
        QString comment;
        Money value;
        qint64 account = 0;
        qint64 article = 0;
        qint64 item = 0, contractor = 0, measure = 0, transfer = 0;
        bool hasQuantity = false;
        Money quantity, price;
    };
    // Writes a row into the table for its direction and counts it. Both statements are prepared
    // once and reused, so all twelve parameters are bound each time, NULLs included; otherwise a
    // value from the previous row could remain.
    auto insert = [&](bool income, const Row& r) {
        DbStatement& s = income ? insertIncoming : insertOutcoming;
        auto optionalId = [&](const char* name, qint64 id) {
            if (id)
                s.bindInt(QLatin1String(name), id);
            else
                s.bindNull(QLatin1String(name));
        };
        s.bindInt(QStringLiteral("U"), r.user);
        s.bindText(QStringLiteral("D"), r.date);
        s.bindText(QStringLiteral("C"), r.comment);
        s.bindMoney(QStringLiteral("V"), r.value);
        s.bindInt(QStringLiteral("A"), r.account);
        s.bindInt(QStringLiteral("R"), r.article);
        optionalId("I", r.item);
        optionalId("K", r.contractor);
        optionalId("M", r.measure);
        optionalId("T", r.transfer);
        if (r.hasQuantity) {
            s.bindMoney(QStringLiteral("Q"), r.quantity);
            s.bindMoney(QStringLiteral("P"), r.price);
        } else {
            s.bindNull(QStringLiteral("Q"));
            s.bindNull(QStringLiteral("P"));
        }
        s.exec();
        // The two sides of a transfer are counted here as well, so one transfer adds one to
        // incomings, one to outcomings and one to transfers.
        ++(income ? result.incomings : result.outcomings);
        return c.lastInsertId();
    };
    // Amounts are thought of in roubles; an account in another currency gets the
    // equivalent at roughly the rate of the day.
    auto inCurrency = [&](Money roubles, int currency, double progress) {
        if (currency == kRub)
            return roubles;
        double rate = currency == kUsd ? 28.0 + 62.0 * progress : 35.0 + 63.0 * progress;
        Money converted = roubles.dividedByRate(rate).value_or(Money());
        converted = Money::fromUnits((converted.units() / 100) * 100);  // whole cents
        return converted.isZero() ? Money::fromUnits(100) : converted;
    };
    // An owned account is used by its owner; a shared one by the second user in a quarter of the
    // cases.
    auto userFor = [&](const Account& a) -> qint64 {
        if (a.owner)
            return a.owner;
        return random.chance(0.25) ? 2 : 1;
    };
    // The administrator sees every account, others the shared ones and their own.
    auto visibleTo = [](const Account& a, qint64 user) {
        return a.owner == 0 || a.owner == user || user == 1;
    };

    // Both the first and the last day count, hence the added one.
    const qint64 days = options.firstDay.daysTo(options.lastDay) + 1;
    const qint64 n = options.operations;
    QString dateText;
    qint64 lastDay = -1;
    for (qint64 i = 0; i < n; ++i) {
        // Spreads the operations evenly and never goes back in time. With 1000 operations over 365
        // days, number 500 falls on day 182 and number 999 on day 364, the last. With fewer
        // operations than days, some days stay empty.
        qint64 day = n > 0 ? (i * days) / n : 0;
        // The date text is made again only when the day changes.
        if (day != lastDay) {
            dateText = DbTypes::dateToSql(options.firstDay.addDays(day));
            lastDay = day;
        }
        const double progress = days > 1 ? double(day) / double(days - 1) : 0.0;
        // One draw settles the sort of operation: below 0.12 an income, up to 0.90 an expense, up
        // to 0.95 a transfer, up to 0.97 an exchange, and the remaining 3% a debt.
        const double kind = random.unit();
        Row r;
        r.date = dateText;
        if (kind < 0.90) {
            // An ordinary income or expense.
            const bool income = kind < 0.12;
            const Category& category = random.pick(income ? incomeCategories : expenseCategories);
            const Account& account = accounts[random.pick(weightedAccounts)];
            r.user = userFor(account);
            r.account = account.id;
            r.article = category.id;
            r.value =
                inCurrency(random.amount(category.def->from, category.def->to), account.currency, progress);
            if (!category.def->contractors.empty() && random.chance(0.6))
                r.contractor = contractors.value(QString::fromUtf8(random.pick(category.def->contractors)));
            if (!category.def->comments.empty() && random.chance(0.45))
                r.comment = QString::fromUtf8(random.pick(category.def->comments));
            // Goods are priced in roubles and the price is not converted, so only rouble accounts
            // get them.
            if (category.def->itemGroup && account.currency == kRub && random.chance(0.35)) {
                const auto& items = itemsByGroup[QString::fromUtf8(category.def->itemGroup)];
                const Item& item = random.pick(items);
                r.item = item.id;
                r.measure = item.def->measure;
                r.hasQuantity = true;
                // Goods sold by weight or volume get 0.001 to 5.000 in steps of a thousandth, the
                // others 1 to 6 whole pieces.
                r.quantity = item.def->fractional ? Money::fromUnits((1 + random.below(5000)) * 10)
                                                  : Money::fromUnits((1 + random.below(6)) * Money::kScale);
                // Prices grow with the history and vary by up to 10% either way. Bread at 45 costs
                // 20.25 to 24.75 on the first day and three times as much on the last.
                double price = item.def->price * (0.5 + progress) * (0.9 + 0.2 * random.unit());
                r.price = Money::fromUnits(std::llround(price * 100) * 100);
                // Replaces the amount drawn above, so that value, price and quantity of the row
                // agree.
                r.value = r.price * r.quantity;
            }
            insert(income, r);
        } else if (kind < 0.97) {
            // A transfer between two accounts of one currency, or an exchange.
            const bool exchange = kind >= 0.95;
            // An exchange chooses its accounts anew below, but this pick still uses up a draw.
            const Account* src = &accounts[random.pick(weightedAccounts)];
            const Account* dst = nullptr;
            double ratio = 1.0;
            Money srcValue, dstValue;
            if (!exchange) {
                // The source is left out, so a transfer never leads back to the same account. The
                // destination is chosen evenly, without regard to weights.
                std::vector<size_t> others;
                for (size_t k : byCurrency[src->currency])
                    if (&accounts[k] != src)
                        others.push_back(k);
                dst = &accounts[random.pick(others)];
                srcValue = inCurrency(random.amount(1000, 30000), src->currency, progress);
                dstValue = srcValue;
            } else {
                // Mostly roubles into dollars or euros; sometimes back.
                const int foreign = random.chance(0.6) ? kUsd : kEur;
                const bool buying = random.chance(0.7);
                const int from = buying ? int(kRub) : foreign;
                const int to = buying ? foreign : int(kRub);
                src = &accounts[random.pick(byCurrency[from])];
                dst = &accounts[random.pick(byCurrency[to])];
                const double rate = RateOn(foreign, progress, random);
                srcValue = inCurrency(random.amount(5000, 100000), from, progress);
                // The ratio is always source units per destination unit, so one division serves
                // both directions. At a rate of 60, buying turns 6000 roubles into 100 dollars
                // with a ratio of 60; selling 100 dollars has a ratio of 1/60 and gives about 6000
                // roubles.
                ratio = buying ? rate : 1.0 / rate;
                dstValue = srcValue.dividedByRate(ratio).value_or(Money());
            }
            // The second user enters what she may see; the administrator everything else.
            const bool mariaSees = visibleTo(*src, 2) && visibleTo(*dst, 2);
            const bool mariaOwns = src->owner == 2 || dst->owner == 2;
            // If she sees both accounts and owns one, the entry is hers; if both are shared, it is
            // hers in a quarter of the cases. An account of the administrator on either side makes
            // it his.
            const qint64 user = mariaSees && (mariaOwns || random.chance(0.25)) ? 2 : 1;
            const QString comment =
                random.chance(0.5)
                    ? QString::fromUtf8(random.pick(exchange ? kExchangeComments : kTransferComments))
                    : QString();
            insertTransfer.bindInt(QStringLiteral("U"), user).bindText(QStringLiteral("D"), dateText);
            insertTransfer.bindInt(QStringLiteral("S"), src->id).bindInt(QStringLiteral("DST"), dst->id);
            insertTransfer.bindMoney(QStringLiteral("SV"), srcValue)
                .bindMoney(QStringLiteral("DV"), dstValue);
            insertTransfer.bindDouble(QStringLiteral("R"), ratio).bindText(QStringLiteral("C"), comment);
            insertTransfer.exec();
            ++result.transfers;
            // Must be read before the two rows below are inserted, as they change the last id.
            // Both carry it, which links the expense on the source and the income on the
            // destination to one transfer.
            r.transfer = c.lastInsertId();
            r.user = user;
            r.comment = comment;
            r.article = exchange ? exchangeArticle : transferArticle;
            r.account = src->id;
            r.value = srcValue;
            insert(false, r);
            r.account = dst->id;
            r.value = dstValue;
            insert(true, r);
        } else {
            // Debts: borrowed and repaid, lent and returned.
            const int debtKind = random.below(4);
            // Goes together with the order of the array below: 0 borrowed (income), 1 repaid
            // (expense), 2 lent (expense), 3 returned to us (income). Changing one without the
            // other would put a category on the wrong side.
            const bool income = debtKind == 0 || debtKind == 3;
            const qint64 articles[] = {debtIn, retDebtIn, debtOut, retDebtOut};
            // Only rouble accounts take part, so the amount drawn below needs no conversion.
            const Account& account = accounts[random.pick(byCurrency[kRub])];
            r.user = userFor(account);
            r.account = account.id;
            r.article = articles[debtKind];
            r.contractor = random.pick(people);
            r.value = random.amount(1000, 50000);
            if (random.chance(0.6))
                r.comment = QString::fromUtf8(random.pick(kDebtComments));
            insert(income, r);
        }
    }

    // The running totals are the sums of what was written.
    TRunningTotals(c).RecountAll();
    // Comes after the recount, so that the operations and their totals are committed together.
    transaction.commit();
    return result;
}
