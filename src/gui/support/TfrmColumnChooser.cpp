/*
 * Fills a checkable list from the caller's columns and reports later changes of a box through
 * ColumnToggled. Each item carries its column's logical index as user data, so a row's place in
 * the list need not match it.
 */
#include "gui/support/TfrmColumnChooser.h"

#include "ui_TfrmColumnChooser.h"

TfrmColumnChooser::TfrmColumnChooser(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmColumnChooser>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->lstColumns, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!m_filling)
            emit ColumnToggled(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
    });
}

TfrmColumnChooser::~TfrmColumnChooser() = default;

void TfrmColumnChooser::SetColumns(const QList<Column>& columns) {
    // An item joins the list on construction, so the setters below already raise itemChanged;
    // without the flag, filling would report toggles nobody made.
    m_filling = true;
    ui->lstColumns->clear();
    for (const Column& column : columns) {
        auto* item = new QListWidgetItem(column.caption, ui->lstColumns);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(column.visible ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, column.logicalIndex);
    }
    m_filling = false;
}

// m_filling is off here, so a changed box emits ColumnToggled. An index not listed changes
// nothing.
void TfrmColumnChooser::SetColumnVisible(int logicalIndex, bool visible) {
    for (int i = 0; i < ui->lstColumns->count(); ++i) {
        QListWidgetItem* item = ui->lstColumns->item(i);
        if (item->data(Qt::UserRole).toInt() == logicalIndex)
            item->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
    }
}
