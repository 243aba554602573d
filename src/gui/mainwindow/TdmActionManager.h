#pragma once

#include <QList>
#include <QObject>

class QAction;
class QWidget;
class TActionRules;
class TVariables;
class TfrmHint;

// The application's action module (alMain): service, account, report, help and
// administration commands. The actions carry their category (property "category") for
// the toolbar customisation; commands that depend on the user's rights are enabled by
// their rules whenever the program is idle.
class TdmActionManager : public QObject {
    Q_OBJECT
public:
    explicit TdmActionManager(TVariables& variables, QObject* parent = nullptr);
    ~TdmActionManager() override;

    QList<QAction*> alMain() const { return m_actions; }
    TActionRules& Rules() const { return *m_rules; }

    QAction* actEditCurrencies = nullptr;
    QAction* actIncomingsReference = nullptr;
    QAction* actOutcomingReference = nullptr;
    QAction* actAddAccount = nullptr;
    QAction* actEditAccount = nullptr;
    QAction* actRecalc = nullptr;
    QAction* actAccountsReport = nullptr;
    QAction* aAccountsGraph = nullptr;
    QAction* actIncomingsReport = nullptr;
    QAction* aIncomingsGraph = nullptr;
    QAction* actAddIncomingFromReference = nullptr;
    QAction* actAddIncomingToReference = nullptr;
    QAction* actOutcomingsReport = nullptr;
    QAction* aOutcomingsGraph = nullptr;
    QAction* actAddOutcomingFromReference = nullptr;
    QAction* actAddOutcomingToReference = nullptr;
    QAction* actEditSettings = nullptr;
    QAction* actClearDB = nullptr;
    QAction* actBackupDB = nullptr;
    QAction* actRecoveryDB = nullptr;
    QAction* actCompactDB = nullptr;
    QAction* actChangeDBPassword = nullptr;
    QAction* actExport = nullptr;
    QAction* actImportStatement = nullptr;
    QAction* aUsers = nullptr;
    QAction* actContents = nullptr;
    QAction* aShowHint = nullptr;
    QAction* actCheckUpdate = nullptr;
    QAction* actProductSite = nullptr;
    QAction* actAbout = nullptr;

    void actEditCurrenciesExecute();
    void actAddAccountExecute();
    void actEditAccountExecute();
    void actRecalcExecute();
    void actAddFromReferenceExecute(bool incoming);
    void actAddToReferenceExecute(bool incoming);
    void actEditSettingsExecute();
    void aUsersExecute();
    void ShowReport(const QString& title);
    void ShowGraph(const QString& fileName);
    void actExportExecute();
    void aShowHintExecute(bool checked);
    void actCheckUpdateExecute();
    void actProductSiteExecute();
    // The update page with the program's version filled in.
    QString UpdateAddress() const;
    // Lets the tips command's check mark follow the tips window.
    void AttachHints(TfrmHint* hints);

    // Commands whose work is not part of this version yet: shown, never enabled.
    static bool IsPlanned(const QAction* action);

private:
    QAction* Make(const char* name, const QString& category, const QString& caption,
                  const char* image = nullptr, const QString& hint = QString());
    void Planned(QAction* action);
    QWidget* Owner() const;

    TVariables& m_variables;
    QList<QAction*> m_actions;
    TActionRules* m_rules = nullptr;
};

extern TdmActionManager* dmActionManager;
