#pragma once

#include <QDialog>

class QFrame;
class QPushButton;
class TRegistryKey;

// The base of the program's OK/Cancel dialogs: the client area above, and the button strip
// pBtn at the bottom (40 pixels high, a line Bevel1 on top) with btnOk ("ОК", the default
// button, closes with OK) and btnCancel ("Отмена", also Esc, closes with Cancel). The
// window placement is remembered per dialog class (fsOkCancelForm): restored when the
// dialog is first shown, stored when it closes; a dialog without a stored placement opens
// in the middle of the screen.
//
// A dialog builds its controls into ClientArea(), usually with its own .ui file whose root
// is a plain widget: ui->setupUi(ClientArea()).
class TtplOkCancelForm : public QDialog {
    Q_OBJECT
public:
    explicit TtplOkCancelForm(QWidget* parent = nullptr);

    QWidget* ClientArea() const { return m_client; }
    QWidget* ButtonStrip() const { return m_buttonStrip; }
    QPushButton* OkButton() const { return m_btnOk; }
    QPushButton* CancelButton() const { return m_btnCancel; }

    // Where the placement is kept; by default the user key of the session (Variables).
    // Null switches remembering off.
    void SetPlacementKey(TRegistryKey* key) { m_placementKey = key; }

    // A fixed-size dialog frame of the size its contents need (at least minimum).
    void FixSize(const QSize& minimum = QSize());

    // Stores the placement and closes (public as in QDialog).
    void done(int result) override;
    // The first showing restores the placement before the window is made.
    void setVisible(bool visible) override;

private:
    QWidget* m_client = nullptr;
    QWidget* m_buttonStrip = nullptr;
    QFrame* m_bevel = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    TRegistryKey* m_placementKey = nullptr;
    bool m_placed = false;
};
