#pragma once

// Small dialogs and a book written the way the program's concrete dialogs and books are
// written, to exercise the edit and reference frameworks; and a database fixture for them.
#include "GuiTestSupport.h"
#include "core/data/TdmDataManager.h"
#include "core/support/TCommonLogger.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TMessageBox.h"
#include "gui/templates/ShowReference.h"
#include "gui/templates/TtplBasicEditPagedWRights.h"
#include "gui/templates/TtplBasicList.h"

#include <QEventLoop>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TLookupCombo;
class TMoneyEdit;
class TfrmArticlesRef;

// Runs the action on the dialog of that class when it is shown; a dialog the action left
// open is closed afterwards, so that a failed check never leaves the test waiting.
template <typename Dialog>
std::shared_ptr<bool> Drive(std::function<void(Dialog*)> action) {
    return GuiTest::WhenShown<Dialog>([action](Dialog* dialog) {
        // Shortcuts such as F1 reach only the active window.
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        action(dialog);
        QPointer<Dialog> guard(dialog);
        QTimer::singleShot(0, [guard] {
            if (guard && guard->isVisible())
                guard->done(QDialog::Rejected);
        });
    });
}

// Adds a category in the categories book as a user does (a new row, its title typed in
// place) and leaves the book standing on it; the new category's key.
qint64 AddCategoryInPlace(TfrmArticlesRef* book, const QString& title);

// Lets the event loop run until it has nothing to do: the enabling rules of the commands
// are evaluated then, as they are whenever the program is idle.
inline void RunUntilIdle() {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

// A control of a dialog, by its name.
template <typename Control>
Control* Child(QWidget* dialog, const char* name) {
    auto* child = dialog->findChild<Control*>(QLatin1String(name));
    EXPECT_TRUE(child) << name;
    return child;
}

// A book shown as the program shows it, standing on recordId, without waiting in a modal
// loop; its enabling rules are evaluated once.
template <typename Book>
std::unique_ptr<Book> ShowBook(qint64 recordId = 0, bool selectMode = false) {
    TReferenceArgs args;
    args.recordId = recordId;
    args.selectMode = selectMode;
    auto book = std::make_unique<Book>(args);
    book->show();
    book->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(book.get()));
    book->Rules().Update();
    return book;
}

// A contractor: one required field.
class TfrmSampleContractorEdit : public TtplBasicEdit {
    Q_OBJECT
public:
    explicit TfrmSampleContractorEdit(const TEditDialogArgs& args);
    QLineEdit* editTitle = nullptr;
    QLineEdit* editPhone = nullptr;
    QPlainTextEdit* editComments = nullptr;
};

// An expense template with an owner page, a preset "no account" (-1), a category picker
// that opens the categories tree, and an AfterSave that writes and may fail.
class TfrmSampleTemplateEdit : public TtplBasicEditPagedWRights {
    Q_OBJECT
public:
    explicit TfrmSampleTemplateEdit(const TEditDialogArgs& args);
    TLookupCombo* editAccount = nullptr;
    QLineEdit* editArticle = nullptr;
    QPushButton* btnArticle = nullptr;
    TMoneyEdit* editValue = nullptr;
    QPlainTextEdit* editComment = nullptr;

    static inline bool failAfterSave = false;
    static inline int afterSaveCalls = 0;
    static inline int loadedCalls = 0;

protected:
    void BeforeBufferOpen() override;
    void AfterBufferOpen() override;
    void InitNewRecord() override;
    void AfterSave() override;
    void ExistingRecordLoaded() override { ++loadedCalls; }

private:
    void PickArticle();
    void ShowArticle();
};

// A grid book of contractors edited in the dialog above.
class TfrmSampleContractorsRef : public TtplBasicList {
    Q_OBJECT
public:
    explicit TfrmSampleContractorsRef(const TReferenceArgs& args);
};

// The same book without usage tests: deleting a used row reaches the database's refusal.
class TfrmUncheckedContractorsRef : public TfrmSampleContractorsRef {
    Q_OBJECT
public:
    explicit TfrmUncheckedContractorsRef(const TReferenceArgs& args);
};

// Closes every error dialog that appears and keeps its text.
class ErrorDialogCatcher {
public:
    ErrorDialogCatcher();
    ~ErrorDialogCatcher();
    const QStringList& Texts() const { return m_texts; }
    void Clear() { m_texts.clear(); }

private:
    QTimer* m_timer = nullptr;
    QStringList m_texts;
};

// A fresh database with two users (1: administrator "Админ", 2: "Петя"), opened by the data
// module as the administrator; message boxes answered by the hook, error dialogs caught.
class FrameworkFixture : public ::testing::Test {
protected:
    FrameworkFixture();
    ~FrameworkFixture() override;
    // An error dialog a test did not look at (and clear) fails it.
    void TearDown() override;

    DbConnection& db() { return dm->Connection(); }
    qint64 exec(const QString& sql, const QVariantMap& values = {});
    QVariant scalar(const QString& sql, const QVariantMap& values = {});
    qint64 count(const QString& table, const QString& where = QStringLiteral("1"));
    qint64 contractor(const QString& title);
    qint64 account(const QString& title);
    // Reopens the file as another user.
    void Login(qint64 userId, bool admin);

    TestSupport::Sandbox sandbox;
    QString file;
    std::unique_ptr<TdmDataManager> dm;
    TCommonLogger logger;
    std::unique_ptr<TErrorHandler> handler;
    TMessageBox::TestHook boxes;
    ErrorDialogCatcher errors;
};
