#pragma once

#include "core/statements/TImportRules.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmImportRules;
}
class DbConnection;

// The book of import rules: the list, and a rule typed below it added or the chosen one
// removed.
class TfrmImportRules : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImportRules(DbConnection& db, QWidget* parent = nullptr);
    ~TfrmImportRules() override;

    const QList<TImportRule>& Rules() const { return m_rules; }

private:
    void Reload();
    void Add();
    void Delete();

    std::unique_ptr<Ui::TfrmImportRules> ui;
    DbConnection& m_db;
    QList<TImportRule> m_rules;
};
