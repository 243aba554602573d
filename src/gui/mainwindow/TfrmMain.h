#pragma once

#include <QMainWindow>

class TVariables;

// The program's main window. Its grids, commands and menus grow around this frame.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(TVariables& variables, QWidget* parent = nullptr);

    // Title alone while nobody is logged in, otherwise "title [file / user]".
    void UpdateCaption();

private:
    TVariables& m_variables;
};

extern TfrmMain* frmMain;
