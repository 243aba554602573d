/*
 * Implements sample edit dialogs, contractor books, an error dialog catcher and the fixture that
 * tests of the edit and reference frameworks run on. A dialog's constructor creates the controls,
 * describes the fields and binds controls to columns; the template dialog also overrides the hooks
 * around opening the buffer and saving. The fixture makes a database file, replaces its users and
 * logs in, publishing Variables and dmDataManager for code that reads these globals. The globals
 * have to be cleared before the objects behind them go. Error dialogs are closed by a polling
 * timer, and texts still kept at the end fail the test.
 */
#include "FrameworkSamples.h"

#include "core/app/TVariables.h"
#include "core/db/DbError.h"
#include "gui/references/TfrmArticlesRef.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TfrmErrorrDialog.h"
#include "gui/widgets/TLookupCombo.h"
#include "gui/widgets/TMoneyEdit.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

// ---------------------------------------------------------------------------------------
// Dialogs

TfrmSampleContractorEdit::TfrmSampleContractorEdit(const TEditDialogArgs& args)
    : TtplBasicEdit(args, QStringLiteral("CONTRACTORS")) {
    setObjectName(QStringLiteral("frmSampleContractorEdit"));
    setWindowTitle(QStringLiteral("Контрагент"));
    auto* form = new QFormLayout(ClientArea());
    editTitle = new QLineEdit(ClientArea());
    // Tests look controls up by object name, through Child() for example, so these names must stay
    // in step with them.
    editTitle->setObjectName(QStringLiteral("editTitle"));
    editPhone = new QLineEdit(ClientArea());
    editPhone->setObjectName(QStringLiteral("editPhone"));
    editComments = new QPlainTextEdit(ClientArea());
    editComments->setObjectName(QStringLiteral("editComments"));
    form->addRow(QStringLiteral("Название:"), editTitle);
    form->addRow(QStringLiteral("Телефон:"), editPhone);
    form->addRow(QStringLiteral("Примечание:"), editComments);
    // The last argument makes TITLE the required field; PHONE is described without it, so it may
    // stay empty.
    SetField(QStringLiteral("TITLE"), QStringLiteral("Название"), true);
    SetField(QStringLiteral("PHONE"), QStringLiteral("Телефон"));
    Bind(editTitle, QStringLiteral("TITLE"));
    Bind(editPhone, QStringLiteral("PHONE"));
    Bind(editComments, QStringLiteral("COMMENTS"));
    resize(380, 220);
}

TfrmSampleTemplateEdit::TfrmSampleTemplateEdit(const TEditDialogArgs& args)
    : TtplBasicEditPagedWRights(args, QStringLiteral("OUTCOMINGS_REFERENCE")) {
    setObjectName(QStringLiteral("frmSampleTemplateEdit"));
    setWindowTitle(QStringLiteral("Шаблон расхода"));
    auto* form = new QFormLayout(DataPage());
    editAccount = new TLookupCombo(DataPage());
    editAccount->setObjectName(QStringLiteral("editAccount"));
    editArticle = new QLineEdit(DataPage());
    editArticle->setObjectName(QStringLiteral("editArticle"));
    // The box shows a title looked up by key and is not bound to a column. Typing here could not
    // change ARTICLE_ID, so only the button picks an article.
    editArticle->setReadOnly(true);
    btnArticle = new QPushButton(QStringLiteral("..."), DataPage());
    btnArticle->setObjectName(QStringLiteral("btnArticle"));
    auto* article = new QHBoxLayout;
    article->addWidget(editArticle, 1);
    article->addWidget(btnArticle);
    editValue = new TMoneyEdit(DataPage());
    editValue->setObjectName(QStringLiteral("editValue"));
    editComment = new QPlainTextEdit(DataPage());
    editComment->setObjectName(QStringLiteral("editComment"));
    form->addRow(QStringLiteral("Счет:"), editAccount);
    form->addRow(QStringLiteral("Статья:"), article);
    form->addRow(QStringLiteral("Сумма:"), editValue);
    form->addRow(QStringLiteral("Примечание:"), editComment);
    SetField(QStringLiteral("ACCOUNT_ID"), QStringLiteral("Счет"), true);
    SetField(QStringLiteral("ARTICLE_ID"), QStringLiteral("Статья"), true);
    SetField(QStringLiteral("CVALUE"), QStringLiteral("Сумма"));
    Bind(editAccount, QStringLiteral("ACCOUNT_ID"));
    Bind(editValue, QStringLiteral("CVALUE"));
    Bind(editComment, QStringLiteral("COMMENTS"));
    connect(btnArticle, &QPushButton::clicked, this, &TfrmSampleTemplateEdit::PickArticle);
    resize(420, 300);
}

// The accounts are loaded before the buffer opens, so the list is already there when the bound
// ACCOUNT_ID has to be shown.
void TfrmSampleTemplateEdit::BeforeBufferOpen() {
    TtplBasicEditPagedWRights::BeforeBufferOpen();
    editAccount->setQuery(&Connection(), QStringLiteral("SELECT ID, TITLE FROM ACCOUNTS ORDER BY TITLE"));
    editAccount->reload();
}

// ARTICLE_ID can be read only once the buffer is open, and no binding fills the article box, so it
// is filled by hand.
void TfrmSampleTemplateEdit::AfterBufferOpen() {
    TtplBasicEditPagedWRights::AfterBufferOpen();
    ShowArticle();
}

void TfrmSampleTemplateEdit::InitNewRecord() {
    // Set before the base class runs, so the base already finds the -1 in the buffer.
    qDocEdit().setValue(QStringLiteral("ACCOUNT_ID"), -1);  // the preset account: none
    TtplBasicEditPagedWRights::InitNewRecord();
}

void TfrmSampleTemplateEdit::AfterSave() {
    // The counter and the failure flag are static and outlive the dialog, so a test has to set
    // them to known values itself. The call is counted even when it fails below.
    ++afterSaveCalls;
    // The write comes before the possible throw. With failAfterSave set, the exception arrives
    // when an account has already been changed, and a test can check what becomes of that change.
    DbStatement touch =
        Connection().prepare(QStringLiteral("UPDATE ACCOUNTS SET COMMENTS = 'touched' WHERE ID = :ID"));
    touch.bind(QStringLiteral("ID"), qDocEdit().value(QStringLiteral("ACCOUNT_ID"))).exec();
    if (failAfterSave)
        throw DbError(DbError::Kind::Engine, 0, QStringLiteral("posting failed"),
                      QStringLiteral("Проводка не удалась."));
}

void TfrmSampleTemplateEdit::PickArticle() {
    // The key goes in as the row to stand on, 0 when no article is set yet, and comes back as the
    // chosen one.
    qint64 id = qDocEdit().isNull(QStringLiteral("ARTICLE_ID"))
                    ? 0
                    : qDocEdit().value(QStringLiteral("ARTICLE_ID")).toLongLong();
    // When nothing was chosen, the buffer and the shown title stay as they were.
    if (!ShowReference<TfrmArticlesRef>(id, QStringLiteral("OP_TYPE = 2"), true, true, this))
        return;
    qDocEdit().setValue(QStringLiteral("ARTICLE_ID"), id);
    ShowArticle();
}

// Looks the title up again by the key in the buffer. With no key, or a key without a row, the text
// becomes empty, so the title of an earlier article does not linger.
void TfrmSampleTemplateEdit::ShowArticle() {
    const QVariant id = qDocEdit().value(QStringLiteral("ARTICLE_ID"));
    QString title;
    if (id.isValid()) {
        DbStatement q = Connection().prepare(QStringLiteral("SELECT TITLE FROM ARTICLES WHERE ID = :ID"));
        q.bind(QStringLiteral("ID"), id);
        if (q.next())
            title = q.text(0);
        q.reset();
    }
    editArticle->setText(title);
}

// ---------------------------------------------------------------------------------------
// Books

qint64 AddCategoryInPlace(TfrmArticlesRef* book, const QString& title) {
    book->aInsert->trigger();  // a new category, its title open for typing
    QLineEdit* editor = nullptr;
    // The book may hold several editors of this name; the visible one is the one open for typing.
    for (QLineEdit* e : book->findChildren<QLineEdit*>(QStringLiteral("editInPlace")))
        editor = e->isVisible() ? e : editor;
    // ASSERT_TRUE returns no value and cannot be used in a function that returns a key, so the
    // failure is recorded here and the -1 is returned separately.
    EXPECT_TRUE(editor);
    if (!editor)
        return -1;
    QTest::keyClicks(editor, title);
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets events posted by the Return key be handled before the current key is read.
    QCoreApplication::processEvents();
    // The command rules are evaluated by hand, as the test need not become idle before it uses the
    // next command.
    book->Rules().Update();
    return book->CurrentKey();
}

TfrmSampleContractorsRef::TfrmSampleContractorsRef(const TReferenceArgs& args) : TtplBasicList(args) {
    setObjectName(QStringLiteral("frmSampleContractorsRef"));
    setWindowTitle(QStringLiteral("Контрагенты"));
    SetListQuery(QStringLiteral("SELECT * FROM CONTRACTORS"));
    SetTableName(QStringLiteral("CONTRACTORS"));
    SetColumns({{QStringLiteral("TITLE"), QStringLiteral("Название"), 220},
                {QStringLiteral("PHONE"), QStringLiteral("Телефон"), 120},
                {QStringLiteral("E_MAIL"), QStringLiteral("Эл. почта"), 0, false}});
    SetEditDialog<TfrmSampleContractorEdit>();
    // Each pair names a table and the column in it that holds a contractor's key.
    SetUsageTests({{QStringLiteral("INCOMINGS"), QStringLiteral("CONTRACTOR_ID")},
                   {QStringLiteral("OUTCOMINGS"), QStringLiteral("CONTRACTOR_ID")},
                   {QStringLiteral("INCOMINGS_REFERENCE"), QStringLiteral("CONTRACTOR_ID")},
                   {QStringLiteral("OUTCOMINGS_REFERENCE"), QStringLiteral("CONTRACTOR_ID")}});
}

TfrmUncheckedContractorsRef::TfrmUncheckedContractorsRef(const TReferenceArgs& args)
    : TfrmSampleContractorsRef(args) {
    // The base constructor has already run, so the empty list replaces its four pairs.
    SetUsageTests({});
}

// ---------------------------------------------------------------------------------------
// Error dialogs

ErrorDialogCatcher::ErrorDialogCatcher() {
    // A modal dialog keeps the test inside its own event loop, where timers still fire. Polling
    // therefore reaches a dialog while the code that opened it is waiting.
    m_timer = new QTimer;
    m_timer->setInterval(5);
    QObject::connect(m_timer, &QTimer::timeout, [this] {
        auto* dialog = qobject_cast<TfrmErrorrDialog*>(QApplication::activeModalWidget());
        // Another kind of modal window, or none, gives a null pointer here and is left for others
        // to answer.
        if (!dialog || !dialog->isVisible())
            return;
        // The text is taken before the dialog is closed, since its owner may destroy it after
        // that.
        m_texts << dialog->Text();
        dialog->reject();
    });
    m_timer->start();
}

ErrorDialogCatcher::~ErrorDialogCatcher() {
    // The timer has no parent, and its lambda holds this object; deleting it also ends the
    // connection.
    delete m_timer;
}

// ---------------------------------------------------------------------------------------
// Fixture

FrameworkFixture::FrameworkFixture() {
    // The users are replaced before Login, while no data module has the file open. Админ gets ID
    // 1, the one Login is given below.
    file = GuiTest::MakeDatabase(sandbox, QStringLiteral("framework.vdb"));
    GuiTest::SetUsers(file, {{QStringLiteral("Админ"), QString(), false, true},
                             {QStringLiteral("Петя"), QString(), false, false}});
    // The handler keeps to the logger declared before it among the members, so the logger is
    // destroyed later.
    handler = std::make_unique<TErrorHandler>(&logger);
    Variables = &sandbox.variables();
    Login(1, true);
}

FrameworkFixture::~FrameworkFixture() {
    // The global is cleared first, so nothing can reach the data module through it while the
    // module is being destroyed.
    dmDataManager = nullptr;
    dm.reset();
    Variables = nullptr;
}

void FrameworkFixture::TearDown() {
    EXPECT_EQ(errors.Texts(), QStringList());
}

void FrameworkFixture::Login(qint64 userId, bool admin) {
    // The previous module is closed before the file is opened again. On the first call, from the
    // constructor, there is none and the reset does nothing.
    dmDataManager = nullptr;
    dm.reset();
    TVariables& vars = sandbox.variables();
    vars.SetDBName(file);
    vars.Session().SetUser({int(userId), QString(), admin});
    dm = std::make_unique<TdmDataManager>(vars);
    dm->OpenDatabase();
    // SQLite then does not wait for the disk on each commit, which speeds the tests up; durability
    // is of no use to a throwaway file.
    dm->Connection().execute(QStringLiteral("PRAGMA synchronous = OFF"));
    dmDataManager = dm.get();
}

// The result means something only after an INSERT: an UPDATE or DELETE leaves the key of an
// earlier insert on this connection.
qint64 FrameworkFixture::exec(const QString& sql, const QVariantMap& values) {
    DbStatement s = db().prepare(sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s.bind(it.key(), it.value());
    s.exec();
    return db().lastInsertId();
}

// A query without rows gives an invalid QVariant. The value is taken before the statement is
// reset.
QVariant FrameworkFixture::scalar(const QString& sql, const QVariantMap& values) {
    DbStatement s = db().prepare(sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s.bind(it.key(), it.value());
    QVariant v;
    if (s.next())
        v = s.value(0);
    s.reset();
    return v;
}

// Both arguments become part of the SQL text, as a table name cannot be bound. The default
// condition gives WHERE 1, which counts the whole table.
qint64 FrameworkFixture::count(const QString& table, const QString& where) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toLongLong();
}

qint64 FrameworkFixture::contractor(const QString& title) {
    return exec(QStringLiteral("INSERT INTO CONTRACTORS (TITLE) VALUES (:T)"),
                {{QStringLiteral("T"), title}});
}

qint64 FrameworkFixture::account(const QString& title) {
    return exec(QStringLiteral("INSERT INTO ACCOUNTS (TITLE, CURRENCY_ID) VALUES (:T, 1)"),
                {{QStringLiteral("T"), title}});
}
