/*
 * Lets the user tick groups of data to delete from the open database and carries the deletion out.
 * The constructor reads the objects offered to the session's user into m_offered and adds one tree
 * row for each; Ticked() later maps checked rows back by index. btnClearClick() asks, clears,
 * reopens the data and unticks the rows. Show() is the entry point and makes sure that a database
 * is open, because the constructor and the click handler dereference dmDataManager.
 */
#include "gui/mainwindow/TfrmClearDB.h"

#include "core/app/TSession.h"
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/operations/TDatabaseClearing.h"
#include "core/reports/TDataExportError.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TWaitCursor.h"
#include "ui_TfrmClearDB.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>

namespace {

const QString kTitle = QStringLiteral("Очистка базы данных");

}  // namespace

TfrmClearDB::TfrmClearDB(QWidget* parent)
    : TtplOkCancelForm(parent), ui(std::make_unique<Ui::TfrmClearDB>()) {
    setObjectName(QStringLiteral("frmClearDB"));
    ui->setupUi(ClientArea());
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont bold = ui->lblAttention->font();
    bold.setBold(true);
    ui->lblAttention->setFont(bold);

    m_btnClear = new QPushButton(QStringLiteral("Очистить"), ButtonStrip());
    m_btnClear->setObjectName(QStringLiteral("btnClear"));
    // A push button in a dialog reacts to Enter by default; with this off, a stray Enter does not
    // start a deletion.
    m_btnClear->setAutoDefault(false);
    m_btnClear->setStyleSheet(
        QStringLiteral("QPushButton { color: white; font-weight: bold; background-color: "
                       "#b03a2e; border: 1px solid #7b241c; border-radius: 3px; padding: "
                       "4px 14px; } QPushButton:pressed { background-color: #7b241c; }"));
    if (auto* strip = qobject_cast<QHBoxLayout*>(ButtonStrip()->layout()))
        strip->insertWidget(0, m_btnClear);
    connect(m_btnClear, &QPushButton::clicked, this, &TfrmClearDB::btnClearClick);

    TdmDataManager& dm = *dmDataManager;
    const bool isAdmin = dm.Session().IsAdmin();
    m_offered = TDatabaseClearing::Offered(
        TObjectList::Read(TDatabaseClearing::ListPath(dm.Settings().AppPath(), isAdmin)), dm.Connection(),
        isAdmin);
    // Rows are added in the order of m_offered, and Ticked() relies on that: row 2 stands for
    // m_offered.at(2). Sorting the tree or leaving out a row would make a tick select a different
    // object.
    for (const TExportObject& object : std::as_const(m_offered)) {
        auto* item = new QTreeWidgetItem(ui->lvObjects, QStringList{object.title});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    FixSize(QSize(380, 380));
}

// Defined here because unique_ptr needs the complete Ui::TfrmClearDB to delete it, and the header
// only declares that class.
TfrmClearDB::~TfrmClearDB() = default;

QTreeWidget* TfrmClearDB::lvObjects() const {
    return ui->lvObjects;
}

QList<TExportObject> TfrmClearDB::Ticked() const {
    QList<TExportObject> ticked;
    for (int i = 0; i < ui->lvObjects->topLevelItemCount(); ++i)
        if (ui->lvObjects->topLevelItem(i)->checkState(0) == Qt::Checked)
            ticked.append(m_offered.at(i));
    return ticked;
}

void TfrmClearDB::btnClearClick() {
    TdmDataManager& dm = *dmDataManager;
    const QList<TExportObject> ticked = Ticked();
    if (!ticked.isEmpty()) {
        QStringList titles;
        for (const TExportObject& object : ticked)
            titles.append(QStringLiteral("«%1»").arg(object.title));
        if (!TMessageBox::Confirm(
                QStringLiteral("Очистить %1? Будут удалены все записи, которые вам разрешено "
                               "удалять; встроенные записи и записи, которые еще используются, "
                               "останутся. После удаления данные невозможно будет восстановить.")
                    .arg(titles.join(QStringLiteral(", "))),
                kTitle, this))
            return;
    }
    TClearingResult result;
    try {
        // The wait cursor lives only inside the try block, so it is gone before an error box
        // opens.
        TWaitCursor wait;
        result = TDatabaseClearing::Clear(dm.Connection(), ticked, TClearingRights::Of(dm.Session()));
    } catch (const TClearingError& e) {
        TMessageBox::Error(e.Message(), this);
        return;
    }
    // Refusals come back in the result, not as an exception, so each is shown in turn and the data
    // is still reopened below.
    for (const QString& refusal : std::as_const(result.refusals))
        TMessageBox::Error(refusal, this);
    {
        // Every list of the window shows the data as it is now, with the recounted balances.
        TWaitCursor wait;
        dm.ReopenDatabase();
    }
    for (int i = 0; i < ui->lvObjects->topLevelItemCount(); ++i)
        ui->lvObjects->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    if (!ticked.isEmpty())
        TMessageBox::Information(result.Summary(), kTitle, this);
}

void TfrmClearDB::Show(QWidget* owner) {
    if (!dmDataManager || !dmDataManager->IsOpen())
        return;
    try {
        // The constructor can throw too, so it stands inside the try. By the time the error is
        // caught the dialog no longer exists, hence the message box belongs to the owner.
        TfrmClearDB dialog(owner);
        dialog.exec();
    } catch (const TDataExportError& error) {
        TMessageBox::Error(error.userMessage(), owner);
    }
}
