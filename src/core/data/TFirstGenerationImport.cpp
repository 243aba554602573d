/*
 * Copies a household ledger from an old-format source into the open database, all in one
 * transaction. The stages run in a fixed order, because each row that refers to another needs the
 * new id of its target, and those ids are collected in temporary tables that map old numbers to
 * new ones. Currencies are merged with the existing ones by code, while accounts, categories,
 * operations and templates are added as new rows. The last stage recounts the running totals and
 * checks consistency before the commit. An error or a cancel leaves before the commit, and the
 * maps are dropped afterwards in either case.
 */
#include "core/data/TFirstGenerationImport.h"

#include "core/data/BuiltinArticles.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TRunningTotals.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/db/DbTypes.h"
#include "core/support/Money.h"

#include <optional>

namespace TFirstGenerationImport {

namespace {

// The values do three jobs: they give the running order, they are the stage number passed to the
// progress callback, and they index the list returned by Stages(). A new stage needs its text at
// the same position there and a case in RunStage. Parents come before children: accounts need the
// currency map, subcategories need the category map, and operations and templates need the account
// and subcategory maps.
enum Stage {
    kCurrencies,
    kAccounts,
    kIncomeCategories,
    kIncomeSubcategories,
    kOutcomeCategories,
    kOutcomeSubcategories,
    kIncomings,
    kOutcomings,
    kIncomingTemplates,
    kOutcomingTemplates,
    kFinish,
};

// Rows between two progress calls within a stage.
constexpr int kProgressEvery = 200;

// Thrown by Report when the callback returns false. It is neither a TImportError nor a DbError, so
// the handlers around a stage let it pass without wrapping it as a stage failure, and the outer
// Run turns it into its own message.
class Cancelled : public std::exception {};

// Reads the values of an old row, naming the table and the row when one is unusable.
class OldValues {
public:
    // The number is used only in error texts. Callers pass the loop index plus one, so the first
    // row is row 1.
    OldValues(const QString& table, const TOldRow& row, int number)
        : m_table(table), m_row(row), m_number(number) {}

    // A missing column and a null value are different things here: the first is an error that
    // names the table and column, the second comes back as an invalid QVariant for the caller to
    // judge.
    QVariant Raw(const char* column) const {
        const QString name = QString::fromLatin1(column);
        if (!m_row.contains(name))
            throw TImportError(
                QStringLiteral("в таблице %1 старого файла нет столбца %2").arg(m_table, name));
        return m_row.value(name);
    }
    // Null turns into an empty string. For Key and Real this means that a null fails the number
    // conversion and is reported as a bad value, while Flag reads it as false.
    QString Text(const char* column) const {
        const QVariant v = Raw(column);
        return v.isValid() ? v.toString() : QString();
    }
    // A text that may be null.
    QVariant OptionalText(const char* column) const {
        const QVariant v = Raw(column);
        return v.isValid() ? QVariant(v.toString()) : QVariant();
    }
    qint64 Key(const char* column) const {
        bool ok = false;
        const qint64 key = Text(column).trimmed().toLongLong(&ok);
        if (!ok)
            throw Bad(column);
        return key;
    }
    // Only a null gives an empty result. A value that is present but can't be parsed throws, so a
    // damaged amount is not mistaken for an absent one.
    std::optional<Money> OptionalMoney(const char* column) const {
        const QVariant v = Raw(column);
        if (!v.isValid())
            return std::nullopt;
        const std::optional<Money> m = Money::parse(v.toString().trimmed());
        if (!m)
            throw Bad(column);
        return m;
    }
    Money RequiredMoney(const char* column) const {
        const std::optional<Money> m = OptionalMoney(column);
        if (!m)
            throw Bad(column);
        return *m;
    }
    double Real(const char* column) const {
        bool ok = false;
        // A decimal comma is accepted: "27,5" becomes "27.5" and reads as 27.5. Text with both a
        // thousands comma and a point, such as "1,234.5", becomes "1.234.5" and is refused.
        const double d = Text(column).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            throw Bad(column);
        return d;
    }
    // Anything except null, blank, "0" and "false" in any letter case counts as set, so "1", "-1"
    // and "True" all give true.
    bool Flag(const char* column) const {
        const QString t = Text(column).trimmed().toLower();
        return !t.isEmpty() && t != QLatin1String("0") && t != QLatin1String("false");
    }
    // The full date and time form is tried first. If that fails, the first ten characters are read
    // as an ISO day and the rest of the text is ignored. Only when both attempts fail is the row
    // rejected.
    QDateTime Date(const char* column) const {
        const QString t = Text(column).trimmed();
        QDateTime d = DbTypes::dateTimeFromSql(t);
        if (!d.isValid()) {
            const QDate day = QDate::fromString(t.left(10), Qt::ISODate);
            if (day.isValid())
                d = DbTypes::wallClock(day);
        }
        if (!d.isValid())
            throw Bad(column);
        return d;
    }
    // Builds the error and returns it without throwing, so the caller writes the throw itself and
    // the compiler sees that the lookup result is present after it.
    TImportError Missing(const QString& what, qint64 key) const {
        return TImportError(
            QStringLiteral("строка %1 таблицы %2 ссылается на %3 с номером %4, которой нет в старом "
                           "файле")
                .arg(m_number)
                .arg(m_table, what)
                .arg(key));
    }

private:
    // The old value is inserted by the arg() call with several strings, which substitutes them in
    // one pass. A value that itself contains "%1" is therefore shown as it is and not taken for a
    // placeholder.
    TImportError Bad(const char* column) const {
        return TImportError(QStringLiteral("в строке %1 таблицы %2 неверное значение в столбце %3: «%4»")
                                .arg(m_number)
                                .arg(m_table, QString::fromLatin1(column),
                                     m_row.value(QString::fromLatin1(column)).toString()));
    }

    QString m_table;
    // A reference, not a copy: the row must outlive this object. The loops keep the list of rows
    // alive for the whole stage.
    const TOldRow& m_row;
    int m_number;
};

class Import {
public:
    Import(DbConnection& connection, TFirstGenerationSource& source, qint64 userId, const Progress& progress)
        : m_db(connection), m_source(source), m_userId(userId), m_progress(progress) {}

    // Works through the stages under one transaction and write lock. Errors from a stage are
    // rethrown with the stage name added, and since commit() is reached only after the last stage,
    // no partial import is committed.
    TImportResult Run() {
        DbTransaction transaction(m_db);
        m_db.takeWriteLock();
        for (int stage = kCurrencies; stage <= kFinish; ++stage) {
            // Set before Report and RunStage, because both the callback argument and the stage
            // name in Failure are taken from it.
            m_stage = stage;
            Report();
            try {
                RunStage(stage);
            } catch (const TImportError& e) {
                throw Failure(e.Message());
            } catch (const DbError& e) {
                throw Failure(e.userMessage());
            }
        }
        transaction.commit();
        DropMaps();
        return m_result;
    }

    // IF EXISTS lets this run at any moment: before the maps are created, after a commit, or after
    // a failure in the middle. It is public because the outer Run calls it once the exception has
    // left the transaction's scope.
    void DropMaps() {
        for (const char* map : {"IMPORT_CURRENCIES", "IMPORT_ACCOUNTS", "IMPORT_ARTICLES"})
            m_db.prepareScratch(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(QString::fromLatin1(map)))
                .exec();
    }

private:
    TImportError Failure(const QString& message) const {
        QString stage = Stages().at(m_stage);
        stage.chop(3);  // the "..." of the progress message
        // The reason continues the sentence: "Этап «...»: в файле нет таблицы X."
        QString reason = message.trimmed();
        // The message template adds its own full stop, so the ones at the end of the reason are
        // removed first.
        while (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        // The first letter is lowered only when the second is a small letter, so "Нет таблицы"
        // becomes "нет таблицы" but an abbreviation such as "SQL" keeps its capitals.
        if (!reason.isEmpty() && reason.at(0).isUpper() && (reason.size() < 2 || reason.at(1).isLower()))
            reason[0] = reason.at(0).toLower();
        return TImportError(QStringLiteral("Перенос данных не выполнен, открытая база данных не изменена.\n"
                                           "Этап «%1»: %2.")
                                .arg(stage, reason));
    }

    // Without a callback the import can't be cancelled. With one, a false result stops the work by
    // throwing Cancelled.
    void Report() {
        if (m_progress && !m_progress(m_stage))
            throw Cancelled();
    }
    // Rows are counted from 0, so with a step of 200 the calls come after indexes 199, 399 and so
    // on. A stage with fewer than 200 rows reports only once, at its start.
    void Tick(int row) {
        if (row % kProgressEvery == kProgressEvery - 1)
            Report();
    }

    // Incomes and expenses share the same methods and differ in the table name and operation type.
    // That type must be the same for categories, subcategories, operations and templates, since it
    // is part of the key in the article map.
    void RunStage(int stage) {
        switch (stage) {
            case kCurrencies:
                CreateMaps();
                Currencies();
                break;
            case kAccounts:
                Accounts();
                break;
            case kIncomeCategories:
                Categories(QStringLiteral("INCOMING_CATEGORIES"), BuiltinArticles::kIncomings);
                break;
            case kIncomeSubcategories:
                Subcategories(QStringLiteral("INCOMING_SUBCATEGORIES"), BuiltinArticles::kIncomings);
                break;
            case kOutcomeCategories:
                Categories(QStringLiteral("OUTCOMING_CATEGORIES"), BuiltinArticles::kOutcomings);
                break;
            case kOutcomeSubcategories:
                Subcategories(QStringLiteral("OUTCOMING_SUBCATEGORIES"), BuiltinArticles::kOutcomings);
                break;
            case kIncomings:
                Operations(QStringLiteral("INCOMINGS"), BuiltinArticles::kIncomings, true);
                break;
            case kOutcomings:
                Operations(QStringLiteral("OUTCOMINGS"), BuiltinArticles::kOutcomings, true);
                break;
            case kIncomingTemplates:
                Operations(QStringLiteral("INCOMINGS_REFERENCE"), BuiltinArticles::kIncomings, false);
                break;
            case kOutcomingTemplates:
                Operations(QStringLiteral("OUTCOMINGS_REFERENCE"), BuiltinArticles::kOutcomings, false);
                break;
            case kFinish:
                Finish();
                break;
        }
    }

    void CreateMaps() {
        // Temporary tables live as long as the connection, so maps left from an earlier run would
        // make the CREATE statements fail.
        DropMaps();
        m_db.prepareScratch(QStringLiteral("CREATE TEMP TABLE IMPORT_CURRENCIES "
                                           "(OLD_ID INTEGER PRIMARY KEY, NEW_ID INTEGER NOT NULL)"))
            .exec();
        m_db.prepareScratch(QStringLiteral("CREATE TEMP TABLE IMPORT_ACCOUNTS "
                                           "(OLD_ID INTEGER PRIMARY KEY, NEW_ID INTEGER NOT NULL)"))
            .exec();
        // Old categories and subcategories of incomes and expenses come from four tables, each
        // with its own numbers. Number 5 may occur in all four, so the key also holds the group
        // flag and the operation type.
        m_db.prepareScratch(
                QStringLiteral("CREATE TEMP TABLE IMPORT_ARTICLES (OLD_ID INTEGER NOT NULL, "
                               "IS_GROUP INTEGER NOT NULL, OP_TYPE INTEGER NOT NULL, NEW_ID INTEGER "
                               "NOT NULL, PRIMARY KEY (OLD_ID, IS_GROUP, OP_TYPE))"))
            .exec();
    }

    // A group flag of 0 or 1 selects the article map, and the map name is then ignored, which is
    // why callers pass an empty one. With the default -1 the row goes into the two-column map with
    // the given name.
    void Map(const QString& map, qint64 oldId, qint64 newId, int isGroup = -1, int opType = -1) {
        const bool articles = isGroup >= 0;
        DbStatement s = m_db.prepareScratch(
            articles ? QStringLiteral("INSERT INTO temp.IMPORT_ARTICLES (OLD_ID, IS_GROUP, OP_TYPE, NEW_ID) "
                                      "VALUES (:O, :G, :T, :N)")
                     : QStringLiteral("INSERT INTO temp.%1 (OLD_ID, NEW_ID) VALUES (:O, :N)").arg(map));
        s.bindInt(QStringLiteral("O"), oldId).bindInt(QStringLiteral("N"), newId);
        if (articles)
            s.bindInt(QStringLiteral("G"), isGroup).bindInt(QStringLiteral("T"), opType);
        try {
            s.exec();
        } catch (const DbError& e) {
            // The primary key of the map is what detects a repeated number in the old file. Other
            // database errors go on unchanged and are described by Run.
            if (e.kind() != DbError::Kind::Constraint)
                throw;
            throw TImportError(QStringLiteral("в старом файле два раза встречается номер %1").arg(oldId));
        }
    }

    // Chooses the table by the same rule as Map. An empty result means that the old number was not
    // copied earlier, and callers turn it into a Missing error.
    std::optional<qint64> Lookup(const QString& map, qint64 oldId, int isGroup = -1, int opType = -1) {
        const bool articles = isGroup >= 0;
        DbStatement s = m_db.prepare(
            articles ? QStringLiteral(
                           "SELECT NEW_ID FROM temp.IMPORT_ARTICLES WHERE OLD_ID = :O AND IS_GROUP = :G "
                           "AND OP_TYPE = :T")
                     : QStringLiteral("SELECT NEW_ID FROM temp.%1 WHERE OLD_ID = :O").arg(map));
        s.bindInt(QStringLiteral("O"), oldId);
        if (articles)
            s.bindInt(QStringLiteral("G"), isGroup).bindInt(QStringLiteral("T"), opType);
        std::optional<qint64> id;
        if (s.next())
            id = s.int64(0);
        s.reset();
        return id;
    }

    QList<TOldRow> Read(const QString& table) { return m_source.ReadTable(table); }

    // The importing user owns the rows; without a user (a file used without a login) they
    // are shared.
    void BindOwner(DbStatement& s) const {
        if (m_userId > 0)
            s.bindInt(QStringLiteral("U"), m_userId);
        else
            s.bindNull(QStringLiteral("U"));
    }

    void Currencies() {
        const QString table = QStringLiteral("CURRENCIES");
        const QList<TOldRow> rows = Read(table);
        // Must be read before the next statement clears the flags, as it is the fallback when no
        // imported currency is marked as main.
        const QVariant previousMain =
            m_db.scalar(QStringLiteral("SELECT MIN(ID) FROM CURRENCIES WHERE MAIN = 1"));
        // With the old flags cleared, the count after the loop covers only marks that came from
        // the file.
        m_db.prepare(QStringLiteral("UPDATE CURRENCIES SET MAIN = 0")).exec();
        for (int i = 0; i < rows.size(); ++i) {
            const OldValues old(table, rows[i], i + 1);
            const QString code = old.Text("code");
            DbStatement find =
                m_db.prepare(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = :C ORDER BY ID"));
            find.bindText(QStringLiteral("C"), code);
            std::optional<qint64> id;
            // A currency with the same code is updated in place and keeps its id, so rows that
            // already refer to it stay valid. If the file repeats a code under two numbers, the
            // second row updates the same currency and both numbers map to one id.
            if (find.next())
                id = find.int64(0);
            find.reset();
            DbStatement s = m_db.prepare(
                id ? QStringLiteral(
                         "UPDATE CURRENCIES SET TITLE = :T, SHORT_TITLE = :S, MAIN = :M, SCALE = :K "
                         "WHERE ID = :ID")
                   : QStringLiteral("INSERT INTO CURRENCIES (TITLE, SHORT_TITLE, MAIN, SCALE, CODE) "
                                    "VALUES (:T, :S, :M, :K, :C)"));
            s.bindText(QStringLiteral("T"), old.Text("title"))
                .bindText(QStringLiteral("S"), old.Text("shorttitle"))
                .bindBool(QStringLiteral("M"), old.Flag("main"))
                .bindDouble(QStringLiteral("K"), old.Real("scale"));
            // The two statements differ in one parameter: the update has :ID and the insert has
            // :C.
            if (id)
                s.bindInt(QStringLiteral("ID"), *id);
            else
                s.bindText(QStringLiteral("C"), code);
            s.exec();
            // The new id is fetched while the arguments are evaluated, before Map does an insert
            // of its own that would change the last inserted id.
            Map(QStringLiteral("IMPORT_CURRENCIES"), old.Key("id"), id ? *id : m_db.lastInsertId());
            ++m_result.currencies;
            Tick(i);
        }
        // Exactly one main currency, with the rate 1: the old one, or the one there was.
        const qint64 mains =
            m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM CURRENCIES WHERE MAIN = 1")).toLongLong();
        if (mains > 1)
            throw TImportError(QStringLiteral("в старом файле основными отмечены несколько валют"));
        if (mains == 0 && previousMain.isValid()) {
            DbStatement s = m_db.prepare(QStringLiteral("UPDATE CURRENCIES SET MAIN = 1 WHERE ID = :ID"));
            s.bindInt(QStringLiteral("ID"), previousMain.toLongLong());
            s.exec();
        }
        DbStatement main = m_db.prepare(QStringLiteral("SELECT CODE, SCALE FROM CURRENCIES WHERE MAIN = 1"));
        if (!main.next())
            throw TImportError(QStringLiteral("в старом файле нет основной валюты"));
        m_result.mainCurrencyCode = main.text(0);
        const double scale = main.real(1);
        main.reset();
        // Written as a negated comparison so that NaN is refused as well as zero and negative
        // rates. The rate is used as a divisor below.
        if (!(scale > 0))
            throw TImportError(QStringLiteral("курс основной валюты %1 в старом файле не больше нуля")
                                   .arg(m_result.mainCurrencyCode));
        // Rates are rescaled so that the main currency has 1 and the proportions stay. If the main
        // one has 30 and another has 60, they become 1 and 2.
        if (scale != 1.0) {
            DbStatement s = m_db.prepare(QStringLiteral("UPDATE CURRENCIES SET SCALE = SCALE / :K"));
            s.bindDouble(QStringLiteral("K"), scale);
            s.exec();
            m_db.prepare(QStringLiteral("UPDATE CURRENCIES SET SCALE = 1 WHERE MAIN = 1")).exec();
        }
    }

    void Accounts() {
        const QString table = QStringLiteral("ACCOUNTS");
        const QList<TOldRow> rows = Read(table);
        // Both totals start at 0 and are filled by the recount in Finish. The statement is
        // prepared once for all rows, so each pass binds every parameter again.
        DbStatement s = m_db.prepare(
            QStringLiteral("INSERT INTO ACCOUNTS (TITLE, COMMENTS, START_BALANCE, I_BALANCE, O_BALANCE, "
                           "CURRENCY_ID, USER_ID) VALUES (:T, :C, :S, 0, 0, :CUR, :U)"));
        for (int i = 0; i < rows.size(); ++i) {
            const OldValues old(table, rows[i], i + 1);
            const qint64 oldCurrency = old.Key("currencyid");
            const std::optional<qint64> currency = Lookup(QStringLiteral("IMPORT_CURRENCIES"), oldCurrency);
            if (!currency)
                throw old.Missing(QStringLiteral("валюту"), oldCurrency);
            // A null starting balance is stored as a default Money value, while a null comment
            // stays null.
            s.bindText(QStringLiteral("T"), old.Text("title"))
                .bind(QStringLiteral("C"), old.OptionalText("comments"))
                .bindMoney(QStringLiteral("S"), old.OptionalMoney("start_balance").value_or(Money()))
                .bindInt(QStringLiteral("CUR"), *currency);
            BindOwner(s);
            s.exec();
            Map(QStringLiteral("IMPORT_ACCOUNTS"), old.Key("id"), m_db.lastInsertId());
            ++m_result.accounts;
            Tick(i);
        }
    }

    // Finds the top group for new categories. The group with the built-in UID comes first, and if
    // there is none, the parentless group of this type with the lowest id is used.
    qint64 Root(int opType) {
        DbStatement s = m_db.prepare(QStringLiteral(
            "SELECT ID FROM ARTICLES WHERE IS_GROUP = 1 AND PARENT_ID IS NULL AND OP_TYPE = :T "
            "ORDER BY CASE WHEN UID = :UID THEN 0 ELSE 1 END, ID"));
        s.bindInt(QStringLiteral("T"), opType)
            .bindText(QStringLiteral("UID"), opType == BuiltinArticles::kIncomings
                                                 ? BuiltinArticles::kIncomingsRoot
                                                 : BuiltinArticles::kOutcomingsRoot);
        if (!s.next())
            throw TImportError(QStringLiteral("в открытой базе данных нет корневой группы категорий %1")
                                   .arg(opType == BuiltinArticles::kIncomings ? QStringLiteral("доходов")
                                                                              : QStringLiteral("расходов")));
        const qint64 id = s.int64(0);
        s.reset();
        return id;
    }

    // Used for groups and for the articles inside them, so the category count in the result is the
    // sum of both. The id is returned before the caller writes to the map.
    qint64 AddArticle(const QString& title, qint64 parent, int opType, bool isGroup) {
        DbStatement s = m_db.prepare(QStringLiteral(
            "INSERT INTO ARTICLES (TITLE, PARENT_ID, OP_TYPE, IS_GROUP) VALUES (:T, :P, :O, :G)"));
        s.bindText(QStringLiteral("T"), title)
            .bindInt(QStringLiteral("P"), parent)
            .bindInt(QStringLiteral("O"), opType)
            .bindBool(QStringLiteral("G"), isGroup);
        s.exec();
        ++m_result.categories;
        return m_db.lastInsertId();
    }

    // Old categories become groups directly under the root. Titles are not compared with existing
    // groups, so one with the same name is added beside them.
    void Categories(const QString& table, int opType) {
        const QList<TOldRow> rows = Read(table);
        const qint64 root = Root(opType);
        for (int i = 0; i < rows.size(); ++i) {
            const OldValues old(table, rows[i], i + 1);
            const qint64 id = AddArticle(old.Text("title"), root, opType, true);
            Map({}, old.Key("id"), id, 1, opType);
            Tick(i);
        }
    }

    void Subcategories(const QString& table, int opType) {
        const QList<TOldRow> rows = Read(table);
        for (int i = 0; i < rows.size(); ++i) {
            const OldValues old(table, rows[i], i + 1);
            const qint64 oldParent = old.Key("parentid");
            // Parents are looked up with group flag 1, as Categories stored them, and the new
            // article is recorded with 0. Operations later search with 0, so they can refer to
            // subcategories only.
            const std::optional<qint64> parent = Lookup({}, oldParent, 1, opType);
            if (!parent)
                throw old.Missing(QStringLiteral("категорию"), oldParent);
            const qint64 id = AddArticle(old.Text("title"), *parent, opType, false);
            Map({}, old.Key("id"), id, 0, opType);
            Tick(i);
        }
    }

    // Incomes, expenses (dated) or their templates.
    void Operations(const QString& table, int opType, bool dated) {
        const QList<TOldRow> rows = Read(table);
        // The same table name is used to read the old file and to insert into the new database.
        // Templates have no date, and their comment is written as null.
        DbStatement s = m_db.prepare(
            dated
                ? QStringLiteral("INSERT INTO %1 (USER_ID, CDATE, COMMENTS, CVALUE, ACCOUNT_ID, ARTICLE_ID) "
                                 "VALUES (:U, :D, :C, :V, :A, :R)")
                      .arg(table)
                : QStringLiteral("INSERT INTO %1 (USER_ID, COMMENTS, CVALUE, ACCOUNT_ID, ARTICLE_ID) "
                                 "VALUES (:U, NULL, :V, :A, :R)")
                      .arg(table));
        for (int i = 0; i < rows.size(); ++i) {
            const OldValues old(table, rows[i], i + 1);
            const qint64 oldAccount = old.Key("accountid");
            const std::optional<qint64> account = Lookup(QStringLiteral("IMPORT_ACCOUNTS"), oldAccount);
            if (!account)
                throw old.Missing(QStringLiteral("счет"), oldAccount);
            const qint64 oldArticle = old.Key("subcategoryid");
            const std::optional<qint64> article = Lookup({}, oldArticle, 0, opType);
            if (!article)
                throw old.Missing(QStringLiteral("подкатегорию"), oldArticle);
            BindOwner(s);
            s.bindInt(QStringLiteral("A"), *account).bindInt(QStringLiteral("R"), *article);
            if (dated) {
                s.bindDateTime(QStringLiteral("D"), old.Date("cdate"))
                    .bind(QStringLiteral("C"), old.OptionalText("comments"))
                    .bindMoney(QStringLiteral("V"), old.RequiredMoney("cvalue"));
                ++m_result.operations;
            } else {
                // A template may have no amount, and the null is kept. A dated operation without
                // an amount is an error, which is why that branch uses RequiredMoney.
                const std::optional<Money> value = old.OptionalMoney("cvalue");
                if (value)
                    s.bindMoney(QStringLiteral("V"), *value);
                else
                    s.bindNull(QStringLiteral("V"));
                ++m_result.templates;
            }
            s.exec();
            Tick(i);
        }
    }

    void Finish() {
        // The recount has to precede the check, because imported accounts still have zero totals
        // at this point. Both run inside the open transaction, so a problem found here stops the
        // import before anything is committed.
        TRunningTotals(m_db).RecountAll();
        const QStringList problems = InvariantCheck::Run(m_db);
        if (!problems.isEmpty())
            throw TImportError(QStringLiteral("после переноса база данных оказалась бы несогласованной: %1")
                                   .arg(problems.join(QStringLiteral("; "))));
    }

    DbConnection& m_db;
    TFirstGenerationSource& m_source;
    qint64 m_userId;
    // Kept by reference, so the callback must live as long as this object. The outer Run satisfies
    // this with its own parameter.
    const Progress& m_progress;
    int m_stage = 0;
    TImportResult m_result;
};

}  // namespace

// The order must match Stage, and each text must end in three dots, because Failure cuts off the
// last three characters to get the stage name.
const QStringList& Stages() {
    static const QStringList stages{
        QStringLiteral("Копирование валют..."),
        QStringLiteral("Копирование счетов..."),
        QStringLiteral("Копирование категорий доходов..."),
        QStringLiteral("Копирование подкатегорий доходов..."),
        QStringLiteral("Копирование категорий расходов..."),
        QStringLiteral("Копирование подкатегорий расходов..."),
        QStringLiteral("Копирование доходов..."),
        QStringLiteral("Копирование расходов..."),
        QStringLiteral("Копирование справочника доходов..."),
        QStringLiteral("Копирование справочника расходов..."),
        QStringLiteral("Завершение..."),
    };
    return stages;
}

TImportResult Run(DbConnection& connection, TFirstGenerationSource& source, qint64 userId,
                  const Progress& progress) {
    // Created outside the try block so that the handlers can still call DropMaps on it. By then
    // the inner Run has been left and its transaction object destroyed.
    Import import(connection, source, userId, progress);
    try {
        return import.Run();
    } catch (const Cancelled&) {
        import.DropMaps();
        throw TImportError(QStringLiteral("Перенос данных прерван, открытая база данных не изменена."));
    } catch (...) {
        import.DropMaps();
        // Rethrows the original exception with its type intact, so stage failures arrive with the
        // text that Failure composed.
        throw;
    }
}

}  // namespace TFirstGenerationImport

// The category figure includes subcategories, and operations are incomes plus expenses: 3
// categories with 10 subcategories are shown as 13.
QString TImportResult::Summary() const {
    return QStringLiteral(
               "Перенесено: валют — %1, счетов — %2, категорий — %3, операций — %4, шаблонов — %5.")
        .arg(currencies)
        .arg(accounts)
        .arg(categories)
        .arg(operations)
        .arg(templates);
}
