#pragma once

class TfrmMain;

// The main window's toolbars: "Фильтр" with the period boxes and "Умолчания" with the work
// date and the main currency. What the boxes do when changed is the window's business.
class TMainToolbars {
public:
    static void Build(TfrmMain& window);
};
