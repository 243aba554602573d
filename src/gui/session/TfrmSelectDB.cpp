/*
 * Shows the recent database files as a list in which each line's text is the path itself, and
 * makes the selected one the session's DBName on OK. Opening, creating and making the sample all
 * end the same way: the path gets a line, that line is selected and the buttons are updated. The
 * selection is the only state behind the buttons: OK needs a selected path that is a file on disk,
 * removal needs just a selected line. DBName changes only in accept(), so cancelling leaves it
 * alone.
 */
#include "gui/session/TfrmSelectDB.h"

#include "core/app/AppInfo.h"
#include "core/app/TVariables.h"
#include "core/data/TSampleHousehold.h"
#include "core/support/THelpTopics.h"
#include "gui/session/TDatabaseFiles.h"
#include "gui/support/THelp.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TWaitCursor.h"
#include "ui_TfrmSelectDB.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPushButton>

TfrmSelectDB::TfrmSelectDB(TVariables& variables, QWidget* parent)
    : TtplOkCancelForm(parent), ui(std::make_unique<Ui::TfrmSelectDB>()), m_variables(variables) {
    ui->setupUi(ClientArea());
    setObjectName(QStringLiteral("frmSelectDB"));
    setWindowTitle(Caption());

    connect(ui->editDB, &QListWidget::itemSelectionChanged, this, &TfrmSelectDB::UpdateButtons);
    // A double-click can land on a line whose file no longer exists; OK is disabled then and the
    // click does nothing.
    connect(ui->editDB, &QListWidget::itemDoubleClicked, this, [this] {
        if (OkButton()->isEnabled())
            accept();
    });
    connect(ui->btnCreateNewDB, &QPushButton::clicked, this, &TfrmSelectDB::CreateNewDB);
    connect(ui->btnOpenDB, &QPushButton::clicked, this, &TfrmSelectDB::OpenDB);
    connect(ui->btnOpenSample, &QPushButton::clicked, this, &TfrmSelectDB::OpenSample);
    connect(ui->btnRemoveDB, &QPushButton::clicked, this, &TfrmSelectDB::RemoveDB);
    connect(ui->lbSupportLink, &TLinkLabel::clicked, this,
            [this] { ShowHelpTopic(HelpTopics::kGettingStarted, this); });
    setProperty(kHelpContextProperty, HelpTopics::kGettingStarted);
    auto* help = new QAction(this);
    help->setShortcut(QKeySequence::HelpContents);
    connect(help, &QAction::triggered, this, [this] { ShowHelpTopic(HelpTopics::kGettingStarted, this); });
    addAction(help);

    // The recent files, in order; DBName selected (appended when it is not listed).
    for (const QString& path : m_variables.RecentDBFiles())
        AddLine(path);
    const QString current = m_variables.DBName();
    if (!current.isEmpty()) {
        int found = -1;
        for (int row = 0; row < ui->editDB->count(); ++row) {
            // Paths are compared as exact text. With lines A, B, A and DBName A, the loop ends
            // with found = 2.
            if (ui->editDB->item(row)->text() == current)
                found = row;  // the last equal line counts
        }
        if (found < 0) {
            AddLine(current);
            found = ui->editDB->count() - 1;
        }
        SelectRow(found);
    } else if (ui->editDB->count() > 0) {
        SelectRow(0);
    }
    // Called directly because an empty list sends no selection change, and the buttons would keep
    // the state they have in the form.
    UpdateButtons();
    FixSize(QSize(600, 300));
}

TfrmSelectDB::~TfrmSelectDB() = default;

QString TfrmSelectDB::Caption() {
    return kApplicationTitle + QStringLiteral(" - ") + QStringLiteral("Вход");
}

QListWidget* TfrmSelectDB::List() const {
    return ui->editDB;
}

QStringList TfrmSelectDB::Lines() const {
    QStringList lines;
    for (int row = 0; row < ui->editDB->count(); ++row)
        lines.append(ui->editDB->item(row)->text());
    return lines;
}

QString TfrmSelectDB::SelectedPath() const {
    // The selection is read rather than the current row, since a list can have a current row with
    // nothing selected.
    const QList<QListWidgetItem*> selected = ui->editDB->selectedItems();
    return selected.isEmpty() ? QString() : selected.constFirst()->text();
}

void TfrmSelectDB::AddLine(const QString& path) {
    // Passing the list as parent appends the item at the end and gives the list ownership of it.
    // Callers therefore find the new line at count() - 1.
    auto* item = new QListWidgetItem(QIcon(QStringLiteral(":/icons/database.svg")), path, ui->editDB);
    item->setToolTip(path);
}

// Selects one line and scrolls to it; a row out of range clears the selection instead.
void TfrmSelectDB::SelectRow(int row) {
    if (row < 0 || row >= ui->editDB->count()) {
        ui->editDB->clearSelection();
        return;
    }
    ui->editDB->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    ui->editDB->scrollToItem(ui->editDB->item(row));
}

void TfrmSelectDB::UpdateButtons() {
    const QString selected = SelectedPath();
    // isFile() looks at the disk on each call and is false for a missing path and for a folder.
    // Removal does not need the file, so lines of vanished files can still be dropped.
    OkButton()->setEnabled(!selected.isEmpty() && QFileInfo(selected).isFile());
    ui->btnRemoveDB->setEnabled(!selected.isEmpty());
}

void TfrmSelectDB::OpenDB() {
    const QString path = TDatabaseFiles::ChooseExisting(m_variables, this);
    if (path.isEmpty())
        return;
    // A path already listed is selected where it stands instead of getting a second line.
    const int existing = Lines().indexOf(path);
    if (existing >= 0) {
        SelectRow(existing);
    } else {
        AddLine(path);
        SelectRow(ui->editDB->count() - 1);
    }
    UpdateButtons();
}

void TfrmSelectDB::CreateNewDB() {
    const QString path = TDatabaseFiles::ChooseNew(m_variables, this);
    if (path.isEmpty())
        return;
    // The file is created before the list is touched, so a failure leaves the lines and the
    // selection as they were.
    if (!TDatabaseFiles::Create(m_variables, path))
        return;
    AddLine(path);
    SelectRow(ui->editDB->count() - 1);
    UpdateButtons();
}

void TfrmSelectDB::OpenSample() {
    const QString folder = TDatabaseFiles::SampleFolder();
    const QString path = SampleHousehold::PathIn(folder);
    // Made once: an existing file (the sample of an earlier start, or anything the user put
    // there under that name) is only selected, never written over.
    if (!QFileInfo::exists(path)) {
        // An empty folder means the system named no data location. mkpath() makes missing parent
        // folders too and succeeds when the folder already exists.
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            TMessageBox::Error(QStringLiteral("Не удалось создать папку «%1» для примера. Проверьте права на "
                                              "домашнюю папку.")
                                   .arg(QDir::toNativeSeparators(folder)),
                               this);
            return;
        }
        // Lives until the end of this block, so it spans the whole creation and is also released
        // by the early return.
        TWaitCursor wait;
        if (!TDatabaseFiles::CreateSample(m_variables, path))
            return;
    }
    const int existing = Lines().indexOf(path);
    if (existing >= 0) {
        SelectRow(existing);
    } else {
        AddLine(path);
        SelectRow(ui->editDB->count() - 1);
    }
    UpdateButtons();
}

void TfrmSelectDB::RemoveDB() {
    const QList<QListWidgetItem*> selected = ui->editDB->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = ui->editDB->row(selected.constFirst());
    // The path is copied out first because the item is deleted on the next line.
    const QString path = selected.constFirst()->text();
    // takeItem() hands ownership to the caller, so the item must be deleted here.
    delete ui->editDB->takeItem(row);
    m_variables.RemoveRecentDBFile(path);
    // The line that moves up into the gap is selected, or the new last one. Removing row 2 of
    // three leaves a count of 2 and selects qMin(2, 1) = 1; removing row 0 selects the new row 0.
    if (ui->editDB->count() > 0)
        SelectRow(qMin(row, ui->editDB->count() - 1));
    else
        ui->editDB->clearSelection();
    UpdateButtons();
}

void TfrmSelectDB::accept() {
    // The file may have vanished since it was selected, so the disk is checked again before DBName
    // is set.
    UpdateButtons();
    if (!OkButton()->isEnabled())
        return;
    // Set before the base accept() ends the dialog, so DBName is in place when exec() returns.
    m_variables.SetDBName(SelectedPath());
    TtplOkCancelForm::accept();
}
