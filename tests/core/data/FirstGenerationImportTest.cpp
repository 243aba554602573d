// The import of a first-generation file into the open database.
#include "../BooksFixture.h"
#include "core/data/TFirstGenerationImport.h"
#include "core/data/TMdbFirstGenerationSource.h"
#include "core/data/TSqliteFirstGenerationSource.h"

#include <QFile>

namespace {

// A test builds an old file with oldFile(), passes its path to import() and looks at the open
// database through the fixture's helpers. The old file is only a source; what the tests compare is
// the database behind db().
class FirstGenerationImportTest : public BooksFixture {
protected:
    // An old file from the fixture script, encrypted with the session's database password
    // as the first generation's files were; change, when given, alters it first.
    QString oldFile(const QString& change = {}) {
        const QString path = sandbox.path(QStringLiteral("old.db"));
        // The path is the same on every call, so the previous file has to go first; otherwise the
        // script would run on top of the tables and changes of the last one.
        QFile::remove(path);
        DbConnection old;
        old.open(path, vars().DBPassword(), DbConnection::OpenMode::Create);
        // The whole script goes through one execute() call, which therefore has to run several
        // statements in a row. One of the changes below relies on the same thing.
        old.execute(QString::fromUtf8(
            TestSupport::ReadAll(TestSupport::TestDataDir() + QStringLiteral("/first-generation.sql"))));
        if (!change.isEmpty())
            old.execute(change);
        // The connection is closed before the path is handed out, so the import opens a finished
        // file that nobody else holds.
        old.close();
        return path;
    }

    // The source lives until Run returns, and importer is read at the moment of the call, so a
    // test sets it beforehand. A TImportError passes through to the caller, whether opening or
    // copying raised it.
    TImportResult import(const QString& path, const TFirstGenerationImport::Progress& progress = {}) {
        auto source = TFirstGenerationSource::Open(path, vars().DBPassword());
        return TFirstGenerationImport::Run(db(), *source, importer, progress);
    }

    // The title has to be unique for this lookup. After a second import of the same file two
    // accounts share it, and the query could return either.
    qint64 accountId(const QString& title) {
        return scalar(QStringLiteral("SELECT ID FROM ACCOUNTS WHERE TITLE = :T"),
                      {{QStringLiteral("T"), title}})
            .toLongLong();
    }
    // The join drops an article that has no parent, so such a title yields no row at all.
    QString parentOf(const QString& title) {
        return scalar(QStringLiteral("SELECT P.TITLE FROM ARTICLES A JOIN ARTICLES P ON P.ID = A.PARENT_ID "
                                     "WHERE A.TITLE = :T"),
                      {{QStringLiteral("T"), title}})
            .toString();
    }
    qint64 importer = 1;  // the user the copied rows belong to

    // Nothing of an import left in the temporary schema.
    qint64 leftoverMaps() {
        // In SQLite the temporary schema belongs to a single connection, so this says something
        // only when asked on the connection that did the import.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE name LIKE 'IMPORT%'"))
            .toLongLong();
    }
};

}  // namespace

TEST_F(FirstGenerationImportTest, CopiesTheHouseholdAndTranslatesTheKeys) {
    // The fixture's database has currencies and accounts of its own, so the checks below work with
    // the difference from these counts.
    const qint64 currencies = count(QStringLiteral("CURRENCIES"));
    const qint64 accounts = count(QStringLiteral("ACCOUNTS"));
    importer = user(QStringLiteral("Ваня"));
    QList<int> stages;
    const TImportResult result = import(oldFile(), [&](int stage) {
        // A stage may report more than once, so only changes are noted: 0, 0, 1, 1, 2 becomes 0,
        // 1, 2. A return to an earlier stage would be added again and break the comparison below.
        if (stages.isEmpty() || stages.last() != stage)
            stages << stage;
        return true;
    });
    EXPECT_EQ(stages, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Stages are numbered from 0, so the last index is 10 when there are 11 titles.
    EXPECT_EQ(TFirstGenerationImport::Stages().size(), 11);

    // USD and RUB were known by code: updated, not doubled; the old main USD is the only
    // main currency, and GBP is new.
    EXPECT_EQ(count(QStringLiteral("CURRENCIES")), currencies + 1);
    EXPECT_EQ(count(QStringLiteral("CURRENCIES"), QStringLiteral("CODE = 'USD'")), 1);
    // At most one currency may be main, so taking over the old main one has to clear the flag on
    // any other.
    EXPECT_EQ(count(QStringLiteral("CURRENCIES"), QStringLiteral("MAIN = 1")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT CODE FROM CURRENCIES WHERE MAIN = 1")).toString(),
              QStringLiteral("USD"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT SCALE FROM CURRENCIES WHERE CODE = 'RUB'")).toDouble(), 0.0125);
    EXPECT_EQ(scalar(QStringLiteral("SELECT TITLE FROM CURRENCIES WHERE CODE = 'GBP'")).toString(),
              QStringLiteral("Фунт стерлингов"));
    EXPECT_EQ(result.mainCurrencyCode, QStringLiteral("USD"));

    // Balances: start + incomes - expenses, each account in its currency.
    EXPECT_EQ(count(QStringLiteral("ACCOUNTS")), accounts + 2);
    // CUR_BALANCE is a stored column, so it is recalculated before it is read; the figures then
    // rest on the copied operations.
    dm->RecalcAccountBalances();
    EXPECT_EQ(accountField(accountId(QStringLiteral("Кошелек")), "CUR_BALANCE").value<Money>(), M("1400.25"));
    EXPECT_EQ(accountField(accountId(QStringLiteral("Фунты")), "CUR_BALANCE").value<Money>(), M("240"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT C.CODE FROM ACCOUNTS A JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID "
                                    "WHERE A.TITLE = 'Фунты'"))
                  .toString(),
              QStringLiteral("GBP"));

    // Subcategory 1 of the expenses lands under its own parent, not under category 1.
    EXPECT_EQ(parentOf(QStringLiteral("Обои")), QStringLiteral("Дом"));
    EXPECT_EQ(parentOf(QStringLiteral("Овощи")), QStringLiteral("Еда"));
    EXPECT_EQ(parentOf(QStringLiteral("Еда")), parentOf(QStringLiteral("Дом")));
    // The operation has to follow its subcategory to the new ID. Had only the category been
    // translated, this would give «Дом», the parent of «Обои».
    EXPECT_EQ(scalar(QStringLiteral("SELECT A.TITLE FROM OUTCOMINGS O JOIN ARTICLES A ON A.ID = O.ARTICLE_ID "
                                    "WHERE O.COMMENTS = 'краска'"))
                  .toString(),
              QStringLiteral("Обои"));
    // The root article is recognised by its fixed UID, which does not depend on its title or its
    // ID in this database.
    EXPECT_EQ(scalar(QStringLiteral("SELECT P.UID FROM ARTICLES A JOIN ARTICLES P ON P.ID = A.PARENT_ID "
                                    "WHERE A.TITLE = 'Работа'"))
                  .toString(),
              BuiltinArticles::kIncomingsRoot);

    // Templates, and every row owned by the importing user.
    EXPECT_EQ(count(QStringLiteral("INCOMINGS_REFERENCE")), 1);
    // A template without an amount keeps NULL; a 0 in its place would be a real amount.
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS_REFERENCE"), QStringLiteral("CVALUE IS NULL")), 1);
    // IS NOT also counts rows whose USER_ID is NULL. With <> the comparison would give NULL for
    // them, and rows without an owner would go unnoticed.
    for (const char* table : {"INCOMINGS", "OUTCOMINGS", "INCOMINGS_REFERENCE", "OUTCOMINGS_REFERENCE"})
        EXPECT_EQ(count(QString::fromLatin1(table), QStringLiteral("USER_ID IS NOT %1").arg(importer)), 0)
            << table;
    EXPECT_EQ(count(QStringLiteral("ACCOUNTS"),
                    QStringLiteral("TITLE IN ('Кошелек', 'Фунты') AND USER_ID = %1").arg(importer)),
              2);
    EXPECT_EQ(result.accounts, 2);
    EXPECT_EQ(result.categories, 7);
    EXPECT_EQ(result.operations, 4);
    // Both kinds of template are in this figure: one for incomes and one for expenses, 1 + 1 = 2.
    EXPECT_EQ(result.templates, 2);
    EXPECT_EQ(leftoverMaps(), 0);
    expectConsistent();
}

TEST_F(FirstGenerationImportTest, ImportingTwiceCopiesTwice) {
    // The path is kept because a second call of oldFile() would build the file anew. Accounts and
    // operations are added again on each run, while currencies are matched by code and stay
    // single.
    const QString path = oldFile();
    import(path);
    import(path);
    EXPECT_EQ(count(QStringLiteral("ACCOUNTS"), QStringLiteral("TITLE = 'Кошелек'")), 2);
    EXPECT_EQ(count(QStringLiteral("CURRENCIES"), QStringLiteral("CODE = 'GBP'")), 1);
    // Each run brings two incomes, so two runs make four.
    EXPECT_EQ(count(QStringLiteral("INCOMINGS")), 4);
    expectConsistent();
}

TEST_F(FirstGenerationImportTest, AFailureChangesNothingAndNamesTheStage) {
    // One way to spoil the old file, with the two pieces of text the error has to contain: the
    // title of the stage that stopped and the particular cause.
    struct Case {
        // SQL run on the old file after the fixture script; it may hold several statements
        // separated by semicolons.
        const char* change;
        const char* stage;
        const char* detail;
    };
    // clang-format off
    const Case cases[] = {
        {"DROP TABLE CURRENCIES",             "Копирование валют",                    "нет таблицы CURRENCIES"},
        {"DROP TABLE OUTCOMING_SUBCATEGORIES", "Копирование подкатегорий расходов",   "нет таблицы OUTCOMING_SUBCATEGORIES"},
        {"DROP TABLE OUTCOMINGS_REFERENCE",   "Копирование справочника расходов",     "нет таблицы OUTCOMINGS_REFERENCE"},
        {"UPDATE ACCOUNTS SET currencyid = 99 WHERE id = 2", "Копирование счетов",   "валюту с номером 99"},
        {"UPDATE OUTCOMINGS SET subcategoryid = 5 WHERE id = 2", "Копирование расходов", "подкатегорию с номером 5"},
        {"UPDATE INCOMING_SUBCATEGORIES SET parentid = 2", "Копирование подкатегорий доходов", "категорию с номером 2"},
        {"UPDATE INCOMINGS SET cvalue = 'много' WHERE id = 1", "Копирование доходов", "столбце cvalue"},
        {"UPDATE CURRENCIES SET main = 1",    "Копирование валют",                    "несколько валют"},
        {"ALTER TABLE INCOMINGS RENAME TO X; CREATE TABLE INCOMINGS (id INTEGER, cvalue CURRENCY); "
         "INSERT INTO INCOMINGS VALUES (1, 1)", "Копирование доходов",                 "нет столбца accountid"},
    };
    // clang-format on
    const QString before = dump();
    // The articles get a check of their own beside the dump, since categories are copied into this
    // table.
    const qint64 articles = count(QStringLiteral("ARTICLES"));
    for (const Case& c : cases) {
        // The failure messages inside the loop don't name the case, so the trace adds the SQL that
        // spoiled the file.
        SCOPED_TRACE(c.change);
        // Every case starts from a freshly built file, so the changes don't add up.
        const QString path = oldFile(QString::fromUtf8(c.change));
        try {
            import(path);
            // Reached only if the import went through in spite of the spoiled file.
            ADD_FAILURE() << "imported";
        } catch (const TImportError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Этап «%1»").arg(QString::fromUtf8(c.stage))))
                << e.Message().toStdString();
            // The stage alone isn't enough: a missing CURRENCIES table and several main currencies
            // both stop at «Копирование валют», and only the detail tells them apart.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.detail))) << e.Message().toStdString();
        }
        // The state was taken once before the loop and is compared after every case, so the first
        // case that leaves something behind is the first to fail.
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(count(QStringLiteral("ARTICLES")), articles);
        EXPECT_EQ(leftoverMaps(), 0);
    }
    expectConsistent();
}

TEST_F(FirstGenerationImportTest, CancellingRollsEverythingBack) {
    const QString before = dump();
    // The answer is yes for stages 0 to 6 and no from 7 on, so the import stops after several
    // stages have done their copying and there is something to roll back. Cancelling reaches the
    // caller as the same exception type as a failure.
    EXPECT_THROW(import(oldFile(), [](int stage) { return stage < 7; }), TImportError);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(leftoverMaps(), 0);
}

TEST_F(FirstGenerationImportTest, AFileThatCannotBeReadSaysSo) {
    // Encrypted with another password.
    const QString locked = sandbox.path(QStringLiteral("locked.db"));
    {
        // The inner block ends the life of this connection before the file is opened as a source.
        DbConnection other;
        other.open(locked, QStringLiteral("другой пароль"), DbConnection::OpenMode::Create);
        // SQLite writes nothing to a new file until the first change, so a table is needed for the
        // file to have encrypted content.
        other.execute(QStringLiteral("CREATE TABLE CURRENCIES (id INTEGER)"));
    }
    const QString text = sandbox.path(QStringLiteral("notes.txt"));
    // The 54 bytes taken 20 times give 1080, more than the 100 bytes of an SQLite header, so the
    // file isn't refused merely for being too short.
    TestSupport::WriteAll(text,
                          QByteArray("not a database at all, just some words in a text file\n").repeated(20));
    // Read with the wrong key, an encrypted file looks like noise, much as a text file does, so
    // both get the same message.
    for (const QString& path : {locked, text}) {
        try {
            // Open itself has to refuse the file; no table is asked for here.
            TFirstGenerationSource::Open(path, vars().DBPassword());
            ADD_FAILURE() << path.toStdString();
        } catch (const TImportError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("защищен другим паролем")))
                << e.Message().toStdString();
        }
    }
}

// The libmdb reader on a real Access file that somebody else wrote (see tests/data/access).
TEST(MdbFirstGenerationSourceTest, ReadsARealAccessFile) {
    const QString path = TestSupport::TestDataDir() + QStringLiteral("/access/fruit.mdb");
    ASSERT_TRUE(TMdbFirstGenerationSource::IsAccessFile(path));
    // The text given as a password is arbitrary, and the file opens all the same: the password
    // plays no part for this file.
    std::unique_ptr<TFirstGenerationSource> source =
        TFirstGenerationSource::Open(path, QStringLiteral("ignored"));
    // Open chooses the reader by itself. The cast gives null for a reader of any other kind, and
    // the test stops there.
    ASSERT_NE(dynamic_cast<TMdbFirstGenerationSource*>(source.get()), nullptr);
    QStringList tables = source->Tables();
    // The order in which the file lists its tables is not part of the check, so the names are
    // sorted first.
    tables.sort();
    EXPECT_EQ(tables, (QStringList{"Dried", "Fruit", "Fruit Salad", "Muffin/Bread", "Veggie Salad"}));
    // The table is called Fruit in the file: names are found regardless of case, while the columns
    // come back spelled as the file has them.
    const QStringList columns = source->Columns(QStringLiteral("FRUIT"));
    ASSERT_EQ(columns.size(), 11);
    EXPECT_EQ(columns.first(), QStringLiteral("Fruit"));
    EXPECT_TRUE(columns.contains(QStringLiteral("Vit A")));

    // Rows are keyed by column names in lower case, so the column «Vit A» is read as «vit a».
    const QList<TOldRow> rows = source->ReadTable(QStringLiteral("fruit"));
    ASSERT_EQ(rows.size(), 37);
    EXPECT_EQ(rows.first().value(QStringLiteral("fruit")).toString(), QStringLiteral("Apple"));
    EXPECT_EQ(rows.first().value(QStringLiteral("sugar")).toString(), QStringLiteral("12"));
    EXPECT_EQ(rows[1].value(QStringLiteral("vit a")).toString(), QStringLiteral("420"));
    EXPECT_EQ(
        source->ReadTable(QStringLiteral("Veggie Salad")).at(2).value(QStringLiteral("fruit")).toString(),
        QStringLiteral("Pepper, Red Bell"));

    try {
        // A missing table is an error and not an empty list; otherwise an old file lacking a table
        // would seem to be imported in full.
        source->ReadTable(QStringLiteral("CURRENCIES"));
        ADD_FAILURE() << "read a missing table";
    } catch (const TImportError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("нет таблицы CURRENCIES")));
    }
}

TEST_F(FirstGenerationImportTest, AnAccessFileWithoutTheOldTablesChangesNothing) {
    const QString before = dump();
    try {
        import(TestSupport::TestDataDir() + QStringLiteral("/access/fruit.mdb"));
        ADD_FAILURE() << "imported";
    } catch (const TImportError& e) {
        // The file itself opens without trouble, so the refusal comes from the first stage that
        // misses its table, and the message carries that stage's title.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Этап «Копирование валют»")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("нет таблицы CURRENCIES")));
    }
    EXPECT_EQ(dump(), before);
}

TEST_F(FirstGenerationImportTest, WithoutAUserTheRowsAreShared) {
    importer = 0;  // a file used without a login
    import(oldFile());
    // A user of 0 is stored as NULL and not as the number 0, which would point to a user that
    // doesn't exist.
    EXPECT_EQ(count(QStringLiteral("ACCOUNTS"), QStringLiteral("TITLE = 'Фунты' AND USER_ID IS NULL")), 1);
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"), QStringLiteral("USER_ID IS NOT NULL")), 0);
    expectConsistent();
}

// Text that is not Latin read through libmdb from an Access file no one here wrote: a Jet 4
// file keeps text as UTF-16 (often compressed), as it keeps Cyrillic, and dates and yes/no
// values come through as the import reads them.
TEST(FirstGenerationAccessFile, NonLatinTextDatesAndFlagsOfAForeignFile) {
    std::unique_ptr<TFirstGenerationSource> source = TFirstGenerationSource::Open(
        TestSupport::TestDataDir() + QStringLiteral("/access/node-adodb.mdb"), QStringLiteral("ignored"));
    // Access keeps its own MSys tables in every file; the list leaves them out and gives only the
    // user's table.
    EXPECT_EQ(source->Tables(), QStringList{QStringLiteral("Users")});
    EXPECT_EQ(source->Columns(QStringLiteral("users")),
              (QStringList{"UserId", "UserName", "UserSex", "UserBirthday", "UserMarried"}));
    const QList<TOldRow> rows = source->ReadTable(QStringLiteral("USERS"));
    // The loop below reads rows by index, so a wrong count has to stop the test here.
    ASSERT_EQ(rows.size(), 3);
    // clang-format off
    const struct { const char* name; const char* sex; const char* birthday; int married; } expected[] = {
        {"Nuintun", "Male", "1989-01-25 00:00:00", 1},
        {"Angela", "Female", "1988-12-18 00:00:00", 0},
        {"张三", "男", "1986-12-18 00:00:00", 1},
    };
    // clang-format on
    for (int i = 0; i < 3; ++i) {
        // The rows are compared by position, so the reader has to return them in the order listed
        // above.
        const TOldRow& row = rows.at(i);
        EXPECT_EQ(row.value(QStringLiteral("username")).toString(), QString::fromUtf8(expected[i].name));
        EXPECT_EQ(row.value(QStringLiteral("usersex")).toString(), QString::fromUtf8(expected[i].sex));
        // A date comes as text with its time part even at midnight, in the same form the program's
        // own tables use.
        EXPECT_EQ(row.value(QStringLiteral("userbirthday")).toString(),
                  QString::fromUtf8(expected[i].birthday));
        // Yes arrives as 1, although Access itself treats it as -1.
        EXPECT_EQ(row.value(QStringLiteral("usermarried")).toInt(), expected[i].married);
    }
}
