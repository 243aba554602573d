/*
 * Collects the choices for a data export and runs it. The widgets hold the choices: Chosen() and
 * Options() read them afresh on each call, so there is no second copy to keep in step.
 * btnNextClick has TDataExport check a page before ShowPage moves on; btnFinishClick checks once
 * more and calls Export, and the dialog is accepted only when that returns true. The window's
 * placement is restored in setVisible before the first showing and saved in done.
 */
#include "gui/reports/TfrmExport.h"

#include "core/app/TRegistryKey.h"
#include "core/app/TVariables.h"
#include "core/db/DbError.h"
#include "core/reports/TDataExportError.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TWindowPlacement.h"
#include "gui/widgets/TDateEdit.h"
#include "ui_TfrmExport.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>

namespace {

const QString kCaption = QStringLiteral("Экспорт данных");

void MakeBold(QWidget* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
}

QString Titles(const QStringList& titles) {
    QStringList shown;
    for (const QString& title : titles)
        shown << QStringLiteral("«%1»").arg(title);
    return shown.join(QStringLiteral(", "));
}

// Only the last part of each path is kept: "out/a.csv" and "out/b.csv" give "a.csv, b.csv".
QString FileNames(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    return names.join(QStringLiteral(", "));
}

}  // namespace

// The starting values are set before the signals are connected, so they run no handler; the three
// Show calls at the end bring the widgets in line with them instead.
TfrmExport::TfrmExport(DbConnection& connection, const QString& appPath, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmExport>()), m_connection(connection) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(kCaption);
    // Qt::CustomizeWindowHint turns off the default title bar buttons, so just the hints listed
    // here apply and there is no minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Without the global variables the key stays null, and the placement is neither restored nor
    // saved under it.
    if (Variables)
        m_placementKey = &Variables->UserKey();
    MakeBold(ui->lbData);
    MakeBold(ui->lbDirectory);

    // The entries of the list whose table the database has, by display name.
    const QList<TExportObject> objects = TObjectList::Available(
        TObjectList::Read(TObjectList::ExportListPath(appPath)), TObjectList::DatabaseObjects(connection));
    for (const TExportObject& object : objects) {
        auto* item = new QTreeWidgetItem(ui->lvObjects, QStringList{object.title});
        // The table's name travels behind the displayed title; Chosen() reads it back from this
        // same column and role.
        item->setData(0, Qt::UserRole, object.table);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item gets a check box only once it has a check state, so the unticked state must be
        // set too.
        item->setCheckState(0, Qt::Unchecked);
    }
    ui->lvObjects->header()->setStretchLastSection(true);

    ui->editPeriodFrom->setNullableDate(QDate());
    ui->editPeriodTo->setNullableDate(QDate());
    ui->editDelimeter->setText(QStringLiteral(","));
    ui->editBracket->setText(QStringLiteral("\""));
    ui->cbEncoding->setCurrentIndex(0);

    connect(ui->btnNext, &QPushButton::clicked, this, &TfrmExport::btnNextClick);
    connect(ui->btnBack, &QPushButton::clicked, this, &TfrmExport::btnBackClick);
    connect(ui->btnFinish, &QPushButton::clicked, this, &TfrmExport::btnFinishClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnDirectory, &QToolButton::clicked, this, &TfrmExport::btnDirectoryClick);
    connect(ui->rbCSV, &QRadioButton::toggled, this, &TfrmExport::ShowFormatParams);
    connect(ui->cbPeriod, &QCheckBox::toggled, this, &TfrmExport::ShowPeriodState);
    connect(ui->cbPeriod, &QCheckBox::toggled, this, [this](bool on) {
        // Ticked with both dates empty: the main window's period, which the user usually means.
        if (!on || !Variables || ui->editPeriodFrom->nullableDate().isValid() ||
            ui->editPeriodTo->nullableDate().isValid())
            return;
        const TSession& session = Variables->Session();
        // Both dates or neither: a session with just one of them leaves both fields empty.
        if (session.PeriodFrom().isValid() && session.PeriodTo().isValid()) {
            ui->editPeriodFrom->setNullableDate(session.PeriodFrom());
            ui->editPeriodTo->setNullableDate(session.PeriodTo());
        }
    });
    ShowFormatParams();
    ShowPeriodState();
    ShowPage(0);
}

// Defined here because the unique_ptr needs the complete Ui::TfrmExport to delete it, and the
// header only declares that class.
TfrmExport::~TfrmExport() = default;

int TfrmExport::PageIndex() const {
    return ui->pcPages->currentIndex();
}

QList<TExportObject> TfrmExport::Chosen() const {
    QList<TExportObject> chosen;
    for (int i = 0; i < ui->lvObjects->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ui->lvObjects->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            chosen.append({item->text(0), item->data(0, Qt::UserRole).toString()});
    }
    return chosen;
}

// Nothing is validated here. The dates are copied even when the period box is unticked, with
// periodOnly carrying the box's state beside them. CSV is the result unless XML is checked, and
// any encoding index but 1, including -1 for no choice, gives Windows-1251.
TDataExportOptions TfrmExport::Options() const {
    TDataExportOptions options;
    options.format =
        ui->rbXML->isChecked() ? TDataExportOptions::Format::Xml : TDataExportOptions::Format::Csv;
    options.separator = ui->editDelimeter->text();
    options.quote = ui->editBracket->text();
    options.encoding = ui->cbEncoding->currentIndex() == 1 ? TExportEncoder::Encoding::Utf8
                                                           : TExportEncoder::Encoding::Windows1251;
    options.periodOnly = ui->cbPeriod->isChecked();
    options.from = ui->editPeriodFrom->nullableDate();
    options.to = ui->editPeriodTo->nullableDate();
    options.folder = ui->editDirectory->text().trimmed();
    options.locale = QLocale();
    return options;
}

// With three pages, index 2 is the last: "next" is hidden, "finish" shown. The default button
// moves along with them so that Enter presses the one in sight.
void TfrmExport::ShowPage(int index) {
    ui->pcPages->setCurrentIndex(index);
    const bool last = index == ui->pcPages->count() - 1;
    ui->btnBack->setEnabled(index > 0);
    ui->btnNext->setVisible(!last);
    ui->btnFinish->setVisible(last);
    (last ? ui->btnFinish : ui->btnNext)->setDefault(true);
}

void TfrmExport::ShowFormatParams() {
    ui->pcFormatParams->setCurrentWidget(ui->rbXML->isChecked() ? ui->tsXML : ui->tsCSV);
}

void TfrmExport::ShowPeriodState() {
    const bool on = ui->cbPeriod->isChecked();
    ui->editPeriodFrom->setEnabled(on);
    ui->editPeriodTo->setEnabled(on);
}

// An empty string from the TDataExport checks means there is no objection.
bool TfrmExport::Accepted(const QString& problem) {
    if (problem.isEmpty())
        return true;
    TMessageBox::Warning(problem, kCaption, this);
    return false;
}

void TfrmExport::btnNextClick() {
    const int page = PageIndex();
    // Each page's choices are checked before the next one is shown.
    if (page == 0 && !Accepted(TDataExport::CheckPeriod(Options())))
        return;
    if (page == 1 && !Accepted(TDataExport::CheckFormat(Options())))
        return;
    if (page < ui->pcPages->count() - 1)
        ShowPage(page + 1);
}

void TfrmExport::btnBackClick() {
    if (PageIndex() > 0)
        ShowPage(PageIndex() - 1);
}

void TfrmExport::btnDirectoryClick() {
    const QString folder = TFileDialog::GetExistingFolder(
        QStringLiteral("Выберите папку для экспорта данных"), ui->editDirectory->text().trimmed(), this);
    if (!folder.isEmpty())
        ui->editDirectory->setText(QDir::toNativeSeparators(folder));
}

void TfrmExport::btnFinishClick() {
    // The checks made on the way here see only Options(), which does not hold the ticked tables,
    // so an empty choice is caught here.
    if (Chosen().isEmpty()) {
        TMessageBox::Warning(
            QStringLiteral("Отметьте на странице «Данные» хотя бы одну таблицу для экспорта."), kCaption,
            this);
        return;
    }
    const TDataExportOptions options = Options();
    if (!Accepted(TDataExport::Check(options)))
        return;
    if (Export())
        accept();
}

// Returns true only for an export that ran to its end. m_result is replaced when Run returns,
// cancelled or not; if Run throws, the earlier result stays.
bool TfrmExport::Export() {
    const QList<TExportObject> chosen = Chosen();
    TDataExport exporter(m_connection, Options());
    QProgressDialog progress(this);
    progress.setWindowTitle(kCaption);
    progress.setCancelButtonText(QStringLiteral("Отмена"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    // Progress is counted per table and can reach the maximum several times in one export. With
    // these two left on, the window would reset and close after the first table.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumWidth(360);
    int index = 0;
    QString current;
    exporter.SetProgress([&](const TExportObject& object, qint64 done, qint64 total) {
        // A change of title marks the next table, so the index goes 1, 2, 3 as the tables follow
        // one another.
        if (object.title != current) {
            current = object.title;
            ++index;
        }
        // The window counts in int: a total of 3000000000 rows is shown as INT_MAX. The maximum is
        // set before the value because a value beyond the old maximum would not be taken.
        progress.setMaximum(int(qMin<qint64>(total, INT_MAX)));
        progress.setLabelText(QStringLiteral("Таблица %1 из %2: «%3»\nстрок %4 из %5")
                                  .arg(index)
                                  .arg(chosen.size())
                                  .arg(object.title, QLocale().toString(done), QLocale().toString(total)));
        progress.setValue(int(qMin<qint64>(done, INT_MAX)));
        // The export runs in the GUI thread, so events are handled here to let a press of the
        // cancel button arrive before wasCanceled() is read.
        QApplication::processEvents();
        return !progress.wasCanceled();
    });
    try {
        m_result = exporter.Run(chosen);
    } catch (const TDataExportError& error) {
        progress.close();
        TMessageBox::Error(error.userMessage(), this);
        return false;
    } catch (const DbError& error) {
        progress.close();
        TMessageBox::Error(error.userMessage(), this);
        return false;
    }
    progress.close();
    // The tables finished before the cancel are named along with those left out, and false keeps
    // the wizard open for another try.
    if (m_result.cancelled) {
        QString text = QStringLiteral("Экспорт прерван.");
        if (!m_result.files.isEmpty())
            text += QStringLiteral("\nЗаписаны полностью: %1.").arg(FileNames(m_result.files));
        text += QStringLiteral("\nНе выгружены: %1.").arg(Titles(m_result.notWritten));
        TMessageBox::Information(text, kCaption, this);
        return false;
    }
    // Done: where the files are, and what the user should know about them.
    QStringList lines{
        QStringLiteral("Данные выгружены в папку «%1»: %2.")
            .arg(QDir::toNativeSeparators(ui->editDirectory->text().trimmed()), FileNames(m_result.files))};
    lines += m_result.notes;
    TMessageBox::Information(lines.join(QLatin1Char('\n')), kCaption, this);
    return true;
}

// m_placed limits the placing to the first showing. The key is read at that moment, so
// SetPlacementKey has an effect on the placing only if called before it.
void TfrmExport::setVisible(bool visible) {
    if (visible && !m_placed) {
        m_placed = true;
        TWindowPlacement::PlaceBeforeFirstShowing(*this, m_placementKey);
    }
    QDialog::setVisible(visible);
}

// Accepting and rejecting both end here, so this one place saves the placement, while the window
// is still shown. A window never shown has nothing to save.
void TfrmExport::done(int result) {
    if (m_placementKey && m_placed)
        TWindowPlacement::Save(*this, *m_placementKey);
    QDialog::done(result);
}
