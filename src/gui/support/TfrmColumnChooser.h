#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

namespace Ui {
class TfrmColumnChooser;
}

// "Настроить колонки": a small window beside a grid listing its columns with a check box
// each; ticking or clearing one shows or hides that column at once.
class TfrmColumnChooser : public QDialog {
    Q_OBJECT
public:
    struct Column {
        int logicalIndex = -1;
        QString caption;
        bool visible = true;
    };

    explicit TfrmColumnChooser(QWidget* parent = nullptr);
    ~TfrmColumnChooser() override;

    void SetColumns(const QList<Column>& columns);
    // Ticks or clears the box of a column, as a click would.
    void SetColumnVisible(int logicalIndex, bool visible);

signals:
    void ColumnToggled(int logicalIndex, bool visible);

private:
    std::unique_ptr<Ui::TfrmColumnChooser> ui;
    bool m_filling = false;
};
