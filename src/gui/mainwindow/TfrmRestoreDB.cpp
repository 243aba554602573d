/*
 * Offers the automatic copies of a database as a list and hands the pick back to a modal caller.
 * The constructor fills the list with readable captions but keeps the full path in each item's
 * user data, which is what is returned. OK, an activated row and the other-file button all end in
 * accept(), and one handler of accepted then settles the result that Ask reads.
 */
#include "gui/mainwindow/TfrmRestoreDB.h"

#include "ui_TfrmRestoreDB.h"

#include <QDate>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// "17.12.2026 — home-auto-20261217.vdb, 12,3 МБ"
QString Caption(const QString& path) {
    // The day comes from the eight digits just before ".vdb"; without them, or when they form no
    // real date such as 20261340, the caption starts with the file name.
    const QFileInfo info(path);
    static const QRegularExpression dated(QStringLiteral("(\\d{8})\\.vdb$"));
    const QRegularExpressionMatch m = dated.match(info.fileName());
    const QDate day = m.hasMatch() ? QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")) : QDate();
    const QLocale russian(QLocale::Russian);
    const double mib = double(info.size()) / (1024.0 * 1024.0);
    // Below one MiB the size is rounded up to whole units: 1500 bytes give (1500 + 1023) / 1024 =
    // 2 КБ.
    const QString size = mib < 1.0
                             ? QStringLiteral("%1 КБ").arg(russian.toString((info.size() + 1023) / 1024))
                             : QStringLiteral("%1 МБ").arg(russian.toString(mib, 'f', 1));
    return (day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" — ") : QString()) +
           info.fileName() + QStringLiteral(", ") + size;
}

}  // namespace

TfrmRestoreDB::TfrmRestoreDB(const QStringList& copies, QWidget* parent)
    : TtplOkCancelForm(parent), ui(std::make_unique<Ui::TfrmRestoreDB>()) {
    setObjectName(QStringLiteral("frmRestoreDB"));
    ui->setupUi(ClientArea());
    setWindowTitle(QStringLiteral("Восстановление данных"));
    setMinimumSize(480, 320);
    for (const QString& path : copies) {
        auto* item = new QListWidgetItem(Caption(path), ui->lbBackups);
        item->setData(Qt::UserRole, path);
    }
    if (ui->lbBackups->count() > 0)
        ui->lbBackups->setCurrentRow(0);
    OkButton()->setText(QStringLiteral("Восстановить"));
    // The first row was selected before the handler below is connected, so the initial state is
    // set by hand; an empty list leaves OK disabled.
    OkButton()->setEnabled(ui->lbBackups->currentItem() != nullptr);
    connect(ui->lbBackups, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { OkButton()->setEnabled(current != nullptr); });
    connect(ui->lbBackups, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        ui->lbBackups->setCurrentItem(item);
        accept();
    });
    connect(ui->btnOtherFile, &QPushButton::clicked, this, [this] {
        // Must be set before accept(), whose accepted handler reads it and then leaves the chosen
        // path empty.
        m_otherFile = true;
        accept();
    });
    connect(this, &QDialog::accepted, this, [this] {
        if (!m_otherFile && ui->lbBackups->currentItem())
            m_chosen = ui->lbBackups->currentItem()->data(Qt::UserRole).toString();
    });
}

// Defined here because unique_ptr needs the complete Ui type to delete it.
TfrmRestoreDB::~TfrmRestoreDB() = default;

QListWidget* TfrmRestoreDB::lbBackups() const {
    return ui->lbBackups;
}

QPushButton* TfrmRestoreDB::btnOtherFile() const {
    return ui->btnOtherFile;
}

std::optional<QString> TfrmRestoreDB::Ask(const QStringList& copies, QWidget* parent) {
    TfrmRestoreDB dialog(copies, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.OtherFileWanted() ? QString() : dialog.Chosen();
}
