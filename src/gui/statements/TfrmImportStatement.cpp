/*
 * Leads the user through a bank statement import: the file and account, the columns of a CSV, the
 * preview of the rows, and the summary. Next drives the first steps: ReadFilePage sends a CSV to
 * the mapping page and other formats straight to Preview, which fills the model; Import then hands
 * the model's rows to m_import. ReadFilePage sets m_accountId and m_bytes, which the later pages
 * use, so it has to run first. Reading and database errors on this path are thrown up to Next,
 * which shows them and leaves the wizard on the page it was on.
 */
#include "gui/statements/TfrmImportStatement.h"

#include "ui_TfrmImportStatement.h"

#include "core/app/TSession.h"
#include "core/data/TOperationRefused.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbError.h"
#include "core/statements/TCsvStatementReader.h"
#include "core/statements/TImportMappings.h"
#include "core/statements/TOfxStatementReader.h"
#include "core/statements/TStatementFile.h"
#include "core/users/TUserRules.h"
#include "gui/statements/TImportPreviewDelegate.h"
#include "gui/statements/TImportPreviewModel.h"
#include "gui/statements/TfrmImportRules.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProgressDialog>

#include <algorithm>

namespace {

const QString kCaption = QStringLiteral("Импорт выписки");

// The members of the mapping each column box of the page stands for, in the page's order.
int TCsvMapping::*const kColumns[] = {
    &TCsvMapping::Date,        &TCsvMapping::Amount,     &TCsvMapping::Debit,    &TCsvMapping::Credit,
    &TCsvMapping::Description, &TCsvMapping::Contractor, &TCsvMapping::Category, &TCsvMapping::Comment,
    &TCsvMapping::Currency,    &TCsvMapping::BankId};

}  // namespace

TfrmImportStatement::TfrmImportStatement(TdmDataManager& dataManager, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TfrmImportStatement>()),
      m_data(dataManager),
      m_import(dataManager) {
    ui->setupUi(this);
    DbConnection& db = m_data.Connection();
    const TSession& session = m_data.Session();
    // An empty condition means no restriction: the query then gets "WHERE 1" and lists every
    // account.
    const QString usable = UserRules::UsableAccountsCondition(session, QStringLiteral("USER_ID"));
    ui->cbAccount->setQuery(&db,
                            QStringLiteral("SELECT ID, TITLE FROM ACCOUNTS WHERE %1 ORDER BY TITLE")
                                .arg(usable.isEmpty() ? QStringLiteral("1") : usable),
                            [&session](DbStatement& s) {
                                // The condition may contain named parameters; their values come
                                // from the same session and are bound by name.
                                const QVariantMap values = UserRules::UsableAccountsValues(session);
                                for (auto it = values.cbegin(); it != values.cend(); ++it)
                                    s.bind(it.key(), it.value());
                            });
    ui->cbAccount->reload();
    // The order must match kFormats in ReadFilePage, which turns the index of this box into a
    // format.
    ui->cbFormat->addItems({QStringLiteral("Определить по файлу"), QStringLiteral("CSV"),
                            QStringLiteral("OFX/QFX"), QStringLiteral("QIF")});
    // MappingFromPage and FillMappingPage work with the bare indexes of this box and the next: 0
    // is UTF-8 and 1 Windows-1251; 0 is the semicolon, 1 the comma and 2 the tab. Reordering the
    // items means changing both methods.
    ui->cbEncoding->addItems({QStringLiteral("UTF-8"), QStringLiteral("Windows-1251")});
    ui->cbSeparator->addItems(
        {QStringLiteral("Точка с запятой"), QStringLiteral("Запятая"), QStringLiteral("Табуляция")});
    // Same order and length as kColumns, because both are walked with one index; a box out of
    // place would write its column into another member of the mapping.
    m_columnCombos = {ui->cbDate,       ui->cbAmount,   ui->cbDebit,   ui->cbCredit,   ui->cbDescription,
                      ui->cbContractor, ui->cbCategory, ui->cbComment, ui->cbCurrency, ui->cbBankId};

    m_model = new TImportPreviewModel(db, m_import, this);
    ui->gridPreview->setModel(m_model);
    // A view does not take ownership of its delegate, so the grid is made its parent to have it
    // deleted.
    ui->gridPreview->setItemDelegate(new TImportPreviewDelegate(db, ui->gridPreview));
    ui->gridPreview->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                     QAbstractItemView::EditKeyPressed);
    ui->gridPreview->horizontalHeader()->setSectionResizeMode(TImportPreviewModel::Comment,
                                                              QHeaderView::Stretch);
    ui->gridPreview->verticalHeader()->hide();
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        ui->lblCounts->setText(m_model->CountsText());
        // A title picked in the grid is shown whole.
        for (int column : {TImportPreviewModel::Contractor, TImportPreviewModel::Article}) {
            // The columns only grow here: a column 120 wide whose contents need 90 stays at 120,
            // and one that needs 150 becomes 150.
            const int width = ui->gridPreview->columnWidth(column);
            ui->gridPreview->resizeColumnToContents(column);
            ui->gridPreview->setColumnWidth(column, std::max(width, ui->gridPreview->columnWidth(column)));
        }
    });

    connect(ui->btnBrowse, &QToolButton::clicked, this, &TfrmImportStatement::Browse);
    connect(ui->btnNext, &QPushButton::clicked, this, &TfrmImportStatement::Next);
    connect(ui->btnBack, &QPushButton::clicked, this, &TfrmImportStatement::Back);
    connect(ui->btnImport, &QPushButton::clicked, this, &TfrmImportStatement::Import);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnRules, &QPushButton::clicked, this, &TfrmImportStatement::ShowRules);
    // These settings change how the bytes are split into fields, so the sample and the names in
    // the column boxes are built again on each change.
    for (QComboBox* c : {ui->cbEncoding, ui->cbSeparator})
        connect(c, &QComboBox::currentIndexChanged, this, &TfrmImportStatement::RefreshSample);
    connect(ui->chkHeader, &QCheckBox::toggled, this, &TfrmImportStatement::RefreshSample);
    ShowPage(PageFile);
}

TfrmImportStatement::~TfrmImportStatement() = default;

void TfrmImportStatement::SetFile(const QString& path) {
    ui->editFile->setText(path);
}

void TfrmImportStatement::SetAccount(qint64 accountId) {
    ui->cbAccount->setCurrentKey(accountId);
}

// The Page values double as indexes of the page widget, so the enum and the pages of the form must
// keep the same order.
TfrmImportStatement::Page TfrmImportStatement::CurrentPage() const {
    return Page(ui->pages->currentIndex());
}

// The title, the visible buttons and the default button all follow from the page here, so page
// changes should go through this method and not through the page widget alone.
void TfrmImportStatement::ShowPage(Page page) {
    static const char* const kSteps[] = {"Шаг 1. Файл выписки и счет", "Шаг 2. Столбцы файла CSV",
                                         "Шаг 3. Операции, которые будут добавлены", "Импорт завершён"};
    ui->pages->setCurrentIndex(page);
    // kSteps is indexed by the Page value: a new page needs its title at the same position.
    ui->lblStep->setText(QString::fromUtf8(kSteps[page]));
    ui->btnBack->setVisible(page == PageMapping || page == PagePreview);
    ui->btnNext->setVisible(page == PageFile || page == PageMapping);
    ui->btnImport->setVisible(page == PagePreview);
    ui->btnClose->setText(page == PageSummary ? QStringLiteral("Закрыть") : QStringLiteral("Отмена"));
    if (page == PagePreview)
        ui->lblCounts->setText(m_model->CountsText());
    (page == PageSummary   ? ui->btnClose
     : page == PagePreview ? ui->btnImport
                           : ui->btnNext)
        ->setDefault(true);
}

void TfrmImportStatement::Browse() {
    TFileDialog::Options options;
    options.caption = QStringLiteral("Выберите файл выписки");
    options.filter = QStringLiteral("Выписки банка (*.csv *.txt *.ofx *.qfx *.qif);;Все файлы (*)");
    const QString path = TFileDialog::GetOpenFileName(options, this);
    if (!path.isEmpty())
        ui->editFile->setText(QDir::toNativeSeparators(path));
}

// m_bytes is filled only for a CSV, so it tells which way the preview was reached: a CSV goes back
// to its columns, other formats to the file page.
void TfrmImportStatement::Back() {
    if (CurrentPage() == PagePreview && !m_bytes.isEmpty())
        ShowPage(PageMapping);
    else
        ShowPage(PageFile);
}

void TfrmImportStatement::Next() {
    try {
        if (CurrentPage() == PageFile) {
            ReadFilePage();
        } else if (CurrentPage() == PageMapping) {
            const TCsvMapping mapping = MappingFromPage();
            // An empty text means the mapping can be used; otherwise it is the message for the
            // user, who stays on the page.
            const QString problem = mapping.Problem();
            if (!problem.isEmpty()) {
                TMessageBox::Warning(problem, kCaption, this);
                return;
            }
            // Reading comes before saving, so a mapping that fails on this file with an error is
            // not stored under the name.
            const TStatement statement = TCsvStatementReader::Read(m_bytes, mapping);
            const QString name = ui->editMappingName->text().trimmed();
            // The name is optional. The first record is saved with the mapping so that ForHeader
            // can find it for a later file with the same header.
            if (!name.isEmpty())
                TImportMappings::Save(m_data.Connection(), name,
                                      TCsvStatementReader::FirstRecord(m_bytes, mapping), mapping);
            Preview(statement);
        }
    } catch (const TStatementError& e) {
        TMessageBox::Error(
            e.Message() + QStringLiteral("\nИсправьте файл или настройку столбцов: ничего не импортировано."),
            this);
    } catch (const TOperationRefused& e) {
        TMessageBox::Error(e.Message(), this);
    } catch (const DbError& e) {
        TMessageBox::Error(e.userMessage(), this);
    }
}

// Returns false after a warning when the file or the account is missing, and throws when the file
// cannot be read or used. On success the wizard has already moved on, to the mapping page for a
// CSV or to the preview for the rest.
bool TfrmImportStatement::ReadFilePage() {
    m_path = ui->editFile->text().trimmed();
    const QVariant account = ui->cbAccount->currentKey();
    if (m_path.isEmpty() || !QFileInfo(m_path).isFile()) {
        TMessageBox::Warning(QStringLiteral("Укажите существующий файл выписки."), kCaption, this);
        return false;
    }
    if (!account.isValid()) {
        TMessageBox::Warning(QStringLiteral("Выберите счет, к которому относится выписка."), kCaption, this);
        return false;
    }
    m_accountId = account.toLongLong();
    static const TStatementFormat kFormats[] = {TStatementFormat::Unknown, TStatementFormat::Csv,
                                                TStatementFormat::Ofx, TStatementFormat::Qif};
    // With nothing selected the index is -1, which is bounded to 0 and so means detection from the
    // file.
    TStatementFormat format = kFormats[qBound(0, ui->cbFormat->currentIndex(), 3)];
    if (format == TStatementFormat::Unknown)
        format = TStatementFile::DetectFormat(m_path);
    // Emptied for each file, since otherwise Back would take an OFX read after a CSV to the
    // mapping page.
    m_bytes.clear();
    if (format == TStatementFormat::Csv) {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            throw TStatementError(
                0, QStringLiteral("Не удалось прочитать файл «%1»: %2.").arg(m_path, file.errorString()));
        m_bytes = file.readAll();
        TCsvMapping mapping = TCsvStatementReader::Detect(m_bytes);
        // The first record is cut with the detected encoding and separator, so finding a saved
        // mapping depends on that detection. A saved mapping then replaces the detected one as a
        // whole; without one the detected mapping stays.
        const QString name = TImportMappings::ForHeader(m_data.Connection(),
                                                        TCsvStatementReader::FirstRecord(m_bytes, mapping));
        if (!name.isEmpty())
            if (const std::optional<TCsvMapping> saved = TImportMappings::Load(m_data.Connection(), name))
                mapping = *saved;
        FillMappingPage(mapping, name);
        ShowPage(PageMapping);
        return true;
    }
    TStatement statement = TStatementFile::Read(m_path, format);
    // All rows go to the one account chosen on the page, so a file with several bank accounts is
    // refused instead of being mixed into it.
    if (format == TStatementFormat::Ofx && TOfxStatementReader::Accounts(statement).size() > 1)
        throw TStatementError(
            0, QStringLiteral("В файле выписки несколько счетов банка (%1): выгрузите из банка "
                              "выписку по одному счету.")
                   .arg(TOfxStatementReader::Accounts(statement).join(QStringLiteral(", "))));
    return Preview(statement);
}

void TfrmImportStatement::FillMappingPage(const TCsvMapping& mapping, const QString& name) {
    // Without the blockers each of these boxes would run RefreshSample while the others still hold
    // old settings. It is called once below instead.
    const QSignalBlocker b1(ui->cbEncoding), b2(ui->cbSeparator), b3(ui->chkHeader);
    ui->cbEncoding->setCurrentIndex(mapping.Encoding == TStatementText::Encoding::Utf8 ? 0 : 1);
    ui->cbSeparator->setCurrentIndex(mapping.Separator == ',' ? 1 : mapping.Separator == '\t' ? 2 : 0);
    ui->chkHeader->setChecked(mapping.HasHeader);
    ui->editMappingName->setText(name);
    // Must come before the columns are selected, because it fills the column boxes with the items
    // to select from.
    RefreshSample();
    // Item 0 of each box is "(нет)", so indexes are one higher than columns: an unused column, -1,
    // selects item 0, and column 2 selects item 3.
    for (int i = 0; i < m_columnCombos.size(); ++i)
        m_columnCombos[i]->setCurrentIndex(mapping.*kColumns[i] + 1);
}

// The reverse of FillMappingPage, with the same index meanings. It reads only the page and checks
// nothing; Next asks Problem() before using the result.
TCsvMapping TfrmImportStatement::MappingFromPage() const {
    TCsvMapping m;
    m.Encoding = ui->cbEncoding->currentIndex() == 0 ? TStatementText::Encoding::Utf8
                                                     : TStatementText::Encoding::Windows1251;
    m.Separator = ui->cbSeparator->currentIndex() == 1   ? QChar(',')
                  : ui->cbSeparator->currentIndex() == 2 ? QChar('\t')
                                                         : QChar(';');
    m.HasHeader = ui->chkHeader->isChecked();
    // Undoes the shift for "(нет)": item 0 becomes -1, no column, and item 3 becomes column 2.
    for (int i = 0; i < m_columnCombos.size(); ++i)
        m.*kColumns[i] = m_columnCombos[i]->currentIndex() - 1;
    return m;
}

// The first rows of the file as the page's settings read them, and the column boxes named
// after the header.
void TfrmImportStatement::RefreshSample() {
    const TCsvMapping m = MappingFromPage();
    QList<TCsvStatementReader::Record> records;
    try {
        // Only the first 64 KB are decoded, which keeps a change of settings quick on a large
        // file. The cut can fall inside a record.
        records = TCsvStatementReader::Records(TStatementText::Decode(m_bytes.left(64 * 1024), m.Encoding),
                                               m.Separator);
    } catch (const TStatementError&) {
        // The sample may end inside a quoted field.
    }
    int columns = 0;
    // Records may differ in length, so the longest sets the number of columns; value(c) gives an
    // empty text where a shorter one has no field.
    for (const auto& r : records)
        columns = std::max(columns, int(r.Fields.size()));
    QStringList names;
    for (int c = 0; c < columns; ++c) {
        const QString header =
            m.HasHeader && !records.isEmpty() ? records.first().Fields.value(c).trimmed() : QString();
        // The number is always shown, which keeps equal headers apart: a first column headed
        // "Дата" becomes "1: Дата", and one without a header "Столбец 1".
        names << (header.isEmpty() ? QStringLiteral("Столбец %1").arg(c + 1)
                                   : QStringLiteral("%1: %2").arg(c + 1).arg(header));
    }
    for (QComboBox* combo : m_columnCombos) {
        const int current = combo->currentIndex();
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItem(QStringLiteral("(нет)"));
        combo->addItems(names);
        // The choice is kept by position when the boxes are refilled. With 5 columns the valid
        // items are 0 to 5, counting "(нет)", so a former choice of 7 falls back to 0.
        combo->setCurrentIndex(current >= 0 && current <= columns ? current : 0);
    }
    QTableWidget* grid = ui->gridSample;
    grid->clear();
    grid->setColumnCount(columns);
    grid->setHorizontalHeaderLabels(names);
    const int first = m.HasHeader ? 1 : 0;
    // The header is not counted as data, and at most 20 rows are shown: 30 records with a header
    // leave 29 and show 20. An empty file with the header ticked would give -1, hence the lower
    // bound of 0.
    const int shown = std::max(0, std::min(int(records.size()) - first, 20));
    grid->setRowCount(shown);
    for (int r = 0; r < shown; ++r)
        for (int c = 0; c < columns; ++c)
            grid->setItem(r, c, new QTableWidgetItem(records.at(first + r).Fields.value(c)));
    grid->resizeColumnsToContents();
}

bool TfrmImportStatement::Preview(const TStatement& statement) {
    // Kept so that ShowRules can work out the rows again without reading the file.
    m_statement = statement;
    // m_import works out the rows before the model is touched, so an exception here leaves the old
    // rows and the current page in place.
    m_model->SetRows(m_import.Preview(m_accountId, statement));
    ui->gridPreview->resizeColumnsToContents();
    ShowPage(PagePreview);
    return true;
}

void TfrmImportStatement::ShowRules() {
    TfrmImportRules rules(m_data.Connection(), this);
    rules.exec();
    // The rules may have changed: the lines are looked at again (the user's ticks are kept).
    try {
        QList<TImportRow> rows = m_import.Preview(m_accountId, m_statement);
        // A reference into the model, so the old ticks have to be read before SetRows replaces the
        // list.
        const QList<TImportRow>& old = m_model->Rows();
        // Rows are matched by position, as both lists are made from the same m_statement. A line
        // refused before or after the change keeps the tick the new preview gave it.
        for (int i = 0; i < rows.size() && i < old.size(); ++i)
            if (rows[i].Status != TImportStatus::Refused && old[i].Status != TImportStatus::Refused)
                rows[i].Ticked = old[i].Ticked;
        m_model->SetRows(rows);
        ui->lblCounts->setText(m_model->CountsText());
    } catch (const TOperationRefused& e) {
        TMessageBox::Error(e.Message(), this);
    }
}

void TfrmImportStatement::Import() {
    // The model's own list and not a copy: the ticks and choices made in the grid go into the
    // import, and the refused rows are read from it again for the summary.
    QList<TImportRow>& rows = m_model->Rows();
    QProgressDialog progress(QStringLiteral("Импорт операций..."), QStringLiteral("Отмена"), 0,
                             int(rows.size()), this);
    progress.setWindowTitle(kCaption);
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only when the import is expected to last longer than half a second.
    progress.setMinimumDuration(500);
    bool cancelled = false;
    try {
        m_summary = m_import.Import(m_accountId, rows, [&](int done, int) {
            // For a modal progress dialog setValue also processes events, which lets a click on
            // its button arrive; the cancel state is therefore asked for afterwards.
            progress.setValue(done);
            cancelled = progress.wasCanceled();
            // False asks the import to stop. The flag is captured by reference so that the code
            // after the call can tell a cancelled import from a finished one.
            return !cancelled;
        });
    } catch (const TOperationRefused& e) {
        TMessageBox::Error(e.Message(), this);
        // The wizard stays on the preview after an error or a cancel, so the same rows can be
        // tried again.
        return;
    } catch (const DbError& e) {
        TMessageBox::Error(e.userMessage() + QStringLiteral("\nНичего не импортировано."), this);
        return;
    }
    progress.reset();
    if (cancelled) {
        TMessageBox::Information(QStringLiteral("Импорт отменён: ничего не добавлено."), kCaption, this);
        return;
    }
    QStringList text{QStringLiteral("Добавлено операций: %1").arg(m_summary.added),
                     QStringLiteral("Пропущено как повторы: %1").arg(m_summary.duplicates),
                     QStringLiteral("Отклонено: %1").arg(m_summary.refused),
                     QStringLiteral("Не отмечено для импорта: %1").arg(m_summary.unticked)};
    bool header = false;
    for (const TImportRow& r : rows) {
        if (r.Status != TImportStatus::Refused)
            continue;
        // The heading goes in with the first refused row, so a summary without refusals has none.
        if (!header) {
            text << QString() << QStringLiteral("Отклонённые строки:");
            header = true;
        }
        text << QStringLiteral("Строка %1: %2").arg(r.Line.LineNo).arg(r.Reason);
    }
    ui->memoSummary->setPlainText(text.join(QLatin1Char('\n')));
    ShowPage(PageSummary);
}

void ShowImportStatement(QWidget* owner, qint64 accountId) {
    // The wizard queries the accounts in its constructor, so without an open database it is not
    // created at all.
    if (!dmDataManager || !dmDataManager->IsOpen())
        return;
    TfrmImportStatement wizard(*dmDataManager, owner);
    // A negative ID means no preset account. It has to be set before exec, which returns only when
    // the wizard closes.
    if (accountId >= 0)
        wizard.SetAccount(accountId);
    wizard.exec();
}
