#pragma once

#include "core/reports/TDefinitionIndex.h"

#include <QList>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// The reports of the main window: one entry per report definition in "Отчеты", and the
// submenus of the accounts', incomes' and expenses' reports (under their menus and report
// buttons), each listing the reports of its group.
class TMainReportMenus {
public:
    // Creates the three submenus, children of the window.
    void Create(QWidget* window);

    QMenu* Accounts() const { return m_accounts; }
    QMenu* Incomings() const { return m_incomings; }
    QMenu* Outcomings() const { return m_outcomings; }
    const QList<TDefinitionIndex::Entry>& Index() const { return m_index; }

    // Lists the definitions of folder again in menu and the submenus; a submenu without
    // reports is hidden. An entry's click calls open with the report's title.
    void Rebuild(QMenu* menu, const QString& folder, const std::function<void(const QString&)>& open);

private:
    QWidget* m_window = nullptr;
    QMenu* m_accounts = nullptr;
    QMenu* m_incomings = nullptr;
    QMenu* m_outcomings = nullptr;
    QList<QAction*> m_entries;
    QList<TDefinitionIndex::Entry> m_index;
};
