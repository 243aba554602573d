/*
 * Shows the import rules in a read-only grid, where one can be added from the fields below or the
 * selected one deleted. The constructor fills the choice boxes, connects the buttons and calls
 * Reload, which reads the rules into m_rules and rebuilds the grid from that list. Add and Delete
 * write to the database first and then reload, so grid row r stands for m_rules.at(r), which
 * Delete needs to find the ID.
 */
#include "gui/statements/TfrmImportRules.h"

#include "ui_TfrmImportRules.h"

#include "core/data/TOperationRefused.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "gui/support/TMessageBox.h"

#include <QHeaderView>

namespace {

// A negative ID stands for "not set" and gives an empty title without a query; an ID that has no
// row gives one too. The table name is put into the SQL text because a name cannot be bound as a
// value.
QString TitleOf(DbConnection& db, const QString& table, qint64 id) {
    if (id < 0)
        return QString();
    DbStatement q = db.prepare(QStringLiteral("SELECT TITLE FROM %1 WHERE ID = :ID").arg(table));
    q.bindInt(QStringLiteral("ID"), id);
    const QString title = q.next() ? q.text(0) : QString();
    q.reset();
    return title;
}

}  // namespace

TfrmImportRules::TfrmImportRules(DbConnection& db, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmImportRules>()), m_db(db) {
    ui->setupUi(this);
    ui->gridRules->setColumnCount(3);
    ui->gridRules->setHorizontalHeaderLabels(
        {QStringLiteral("Описание содержит"), QStringLiteral("Статья"), QStringLiteral("Контрагент")});
    ui->gridRules->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->gridRules->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->gridRules->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->gridRules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->gridRules->verticalHeader()->hide();
    ui->cbArticle->setAllowEmpty(true);
    // Income and expense articles share this list, so the kind is appended to the title to tell
    // equal titles apart.
    ui->cbArticle->setQuery(
        &db, QStringLiteral("SELECT ID, TITLE || CASE OP_TYPE WHEN 1 THEN ' (доход)' ELSE ' (расход)' "
                            "END FROM ARTICLES WHERE OP_TYPE IN (1, 2) ORDER BY OP_TYPE, TITLE"));
    ui->cbArticle->reload();
    ui->cbContractor->setAllowEmpty(true);
    ui->cbContractor->setQuery(&db, QStringLiteral("SELECT ID, TITLE FROM CONTRACTORS ORDER BY TITLE"));
    ui->cbContractor->reload();
    connect(ui->btnAdd, &QPushButton::clicked, this, &TfrmImportRules::Add);
    connect(ui->btnDelete, &QPushButton::clicked, this, &TfrmImportRules::Delete);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    Reload();
}

TfrmImportRules::~TfrmImportRules() = default;

void TfrmImportRules::Reload() {
    m_rules = TImportRules::Load(m_db);
    ui->gridRules->setRowCount(int(m_rules.size()));
    for (int r = 0; r < m_rules.size(); ++r) {
        const TImportRule& rule = m_rules.at(r);
        // The grid owns the items and deletes the one a new item replaces, so repeated reloads do
        // not pile them up.
        ui->gridRules->setItem(r, 0, new QTableWidgetItem(rule.Pattern));
        ui->gridRules->setItem(
            r, 1, new QTableWidgetItem(TitleOf(m_db, QStringLiteral("ARTICLES"), rule.ArticleId)));
        ui->gridRules->setItem(
            r, 2, new QTableWidgetItem(TitleOf(m_db, QStringLiteral("CONTRACTORS"), rule.ContractorId)));
    }
    ui->btnDelete->setEnabled(!m_rules.isEmpty());
}

void TfrmImportRules::Add() {
    TImportRule rule;
    rule.Pattern = ui->editPattern->text();
    const QVariant article = ui->cbArticle->currentKey();
    const QVariant contractor = ui->cbContractor->currentKey();
    // An empty choice is stored as -1, which TitleOf later shows as a blank cell.
    rule.ArticleId = article.isValid() ? article.toLongLong() : -1;
    rule.ContractorId = contractor.isValid() ? contractor.toLongLong() : -1;
    try {
        TImportRules::Store(m_db, rule);
    } catch (const TOperationRefused& e) {
        TMessageBox::Warning(e.Message(), windowTitle(), this);
        // Returning before the clear keeps the typed pattern, so it can be corrected and added
        // again.
        return;
    } catch (const DbError& e) {
        TMessageBox::Error(e.userMessage(), this);
        return;
    }
    ui->editPattern->clear();
    Reload();
    ui->gridRules->selectRow(int(m_rules.size()) - 1);
}

void TfrmImportRules::Delete() {
    const int row = ui->gridRules->currentRow();
    // The row is -1 while nothing is current.
    if (row < 0 || row >= m_rules.size()) {
        TMessageBox::Warning(QStringLiteral("Выберите в списке правило, которое нужно удалить."),
                             windowTitle(), this);
        return;
    }
    if (!TMessageBox::Confirm(QStringLiteral("Удалить правило «%1»?").arg(m_rules.at(row).Pattern)))
        return;
    try {
        TImportRules::Remove(m_db, m_rules.at(row).Id);
    } catch (const DbError& e) {
        TMessageBox::Error(e.userMessage(), this);
    }
    // Runs after a failed removal as well, so the list shows what the database holds.
    Reload();
}
