/*
 * Fills the report menu and the three group submenus from the definitions found in a folder.
 * Create has to run first, since Rebuild uses the window and the submenus without a null test. One
 * action per report is shared by the main menu and its group's submenu, and the kept list of
 * actions lets the next Rebuild remove the old ones.
 */
#include "gui/mainwindow/TMainReportMenus.h"

#include "gui/mainwindow/TMainIcons.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>

#include <utility>

void TMainReportMenus::Create(QWidget* window) {
    m_window = window;
    m_accounts = new QMenu(QStringLiteral("Отчеты по счетам"), window);
    m_incomings = new QMenu(QStringLiteral("Отчеты по доходам"), window);
    m_outcomings = new QMenu(QStringLiteral("Отчеты по расходам"), window);
}

void TMainReportMenus::Rebuild(QMenu* menu, const QString& folder,
                               const std::function<void(const QString&)>& open) {
    m_index.clear();
    // The window is the parent of these actions, so QMenu::clear would only detach them; the
    // delete frees them.
    for (QAction* entry : std::as_const(m_entries)) {
        menu->removeAction(entry);
        delete entry;
    }
    m_entries.clear();
    menu->clear();
    m_accounts->clear();
    m_incomings->clear();
    m_outcomings->clear();
    m_index = TDefinitionIndex::Read(folder, QStringLiteral("*.rep"));
    for (const TDefinitionIndex::Entry& report : std::as_const(m_index)) {
        auto* entry = new QAction(MainIcon("report"), report.title, m_window);
        entry->setObjectName(QStringLiteral("miReport_") + QFileInfo(report.fileName).completeBaseName());
        const QString title = report.title;
        // The title is copied because report refers into m_index, which the next Rebuild replaces.
        QObject::connect(entry, &QAction::triggered, m_window, [open, title] { open(title); });
        menu->addAction(entry);
        m_entries.append(entry);
        if (report.group == QLatin1String("ACCOUNTS"))
            m_accounts->addAction(entry);
        else if (report.group == QLatin1String("INCOMINGS"))
            m_incomings->addAction(entry);
        else if (report.group == QLatin1String("OUTCOMINGS"))
            m_outcomings->addAction(entry);
    }
    // The placeholder belongs to menu and is not in m_entries, so menu->clear() disposes of it
    // next time.
    if (m_entries.isEmpty()) {
        QAction* none = menu->addAction(QStringLiteral("(отчетов нет)"));
        none->setEnabled(false);
    }
    for (QMenu* list : {m_accounts, m_incomings, m_outcomings})
        list->menuAction()->setVisible(!list->isEmpty());
}
