/*
 * Checks the main window's commands against tables of expected values. The fixture builds a window
 * over a sandbox with no database; helpers turn menus and toolbars into lists of strings and
 * compare them with space-separated lists written in the tests. One test covers the menus, one the
 * toolbars, panels and grids, and one the properties of the window's own actions. The order of
 * entries is part of what is compared, so adding, moving or renaming a command means changing the
 * tables too.
 */
#include "GuiTestSupport.h"
#include "core/app/TVariables.h"
#include "gui/mainwindow/TdmActionManager.h"
#include "gui/mainwindow/TfrmMain.h"
#include "gui/support/TDataGrid.h"

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// What the main window shows of its commands: the menus, popup menus, toolbars and panels
// in their order, and each own command's name, caption, picture, shortcut and hint. Users,
// the help and the automation driver all know them by these.
namespace {

// A menu's or a bar's entries: "-" a separator, "[title]" a submenu, "'text'" a label,
// "~" an unnamed stretch; otherwise the action's or widget's object name, or its caption
// when it has none.
QStringList Entries(const QList<QAction*>& actions, const QToolBar* bar = nullptr) {
    // The order of the branches matters. Separators come first because on a toolbar they have a
    // widget too, which would otherwise be listed as a stretch. Labels come before names, so that
    // their text is what gets compared.
    QStringList entries;
    for (QAction* action : actions) {
        // For a menu there is no bar, so the widget stays null and the three widget branches are
        // skipped. On a bar, a box added as a widget usually has an unnamed action, and then the
        // widget's own name is used. An unnamed tool button falls through to the caption of its
        // action, as with Справка.
        QWidget* widget = bar ? bar->widgetForAction(action) : nullptr;
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else if (action->menu<QMenu*>())
            entries << QLatin1Char('[') + action->menu<QMenu*>()->title() + QLatin1Char(']');
        else if (auto* label = qobject_cast<QLabel*>(widget))
            entries << QLatin1Char('\'') + label->text() + QLatin1Char('\'');
        else if (widget && action->objectName().isEmpty() && !widget->objectName().isEmpty())
            entries << widget->objectName();
        else if (widget && !qobject_cast<QToolButton*>(widget))
            entries << QStringLiteral("~");
        else
            entries << (action->objectName().isEmpty() ? action->text() : action->objectName());
    }
    return entries;
}

QStringList Split(const char* list) {
    // The split has to come before the replacement, otherwise a caption with spaces would fall
    // apart. For example, "'Рабочая·дата' cbWorkDate" gives two entries, the first of them
    // 'Рабочая дата' with a real space. Skipping empty parts makes doubled spaces between joined
    // literals harmless.
    return QString::fromUtf8(list)
        .split(QLatin1Char(' '), Qt::SkipEmptyParts)
        .replaceInStrings(QStringLiteral("·"), QStringLiteral(" "));
}

QImage Picture(const QIcon& icon) {
    // QIcon has no comparison of its own, so icons are compared by their pixels, drawn at one
    // fixed size.
    return icon.pixmap(16, 16).toImage();
}

// A window made without a database, its installation folder holding no report definitions.
class MainWindowCommands : public ::testing::Test {
protected:
    // Static because it runs while the members are still being initialized, before vars exists.
    static TVariablesPaths Paths(const TestSupport::Sandbox& sandbox) {
        TVariablesPaths paths = sandbox.variablesPaths();
        // Points the installation folder into the sandbox, so that reports installed on the
        // machine cannot get into the menus.
        paths.appPath = sandbox.path(QStringLiteral("app/"));
        return paths;
    }

    // The order of these three members matters: vars is built from the sandbox and the window from
    // vars. They are destroyed in reverse, so the window goes while the other two still exist.
    TestSupport::Sandbox sandbox;
    TVariables vars{Paths(sandbox)};
    TfrmMain w{vars};
};

TEST_F(MainWindowCommands, MenusListTheirCommandsInOrder) {
    QStringList bar;
    // Each entry of the menu bar must open a submenu, since its menu is used without a check. The
    // menu's name and the entry's caption are joined to one string, such as menuService=Сервис, so
    // one comparison covers names, captions and order.
    for (QAction* action : w.menuBar()->actions())
        bar << action->menu<QMenu*>()->objectName() + QLatin1Char('=') + action->text();
    EXPECT_EQ(w.menuBar()->objectName(), QStringLiteral("bmMainFormBar1"));
    EXPECT_EQ(w.menuBar()->windowTitle(), QStringLiteral("Главное меню"));
    EXPECT_EQ(bar,
              Split("menuService=Сервис menuReferences=Справочники menuAccounts=Счета menuIncomings=Доходы "
                    "menuOutcomings=Расходы bsiReports=Отчеты menuHelp=Справка"));

    // "·" stands for a space within an entry.
    const std::pair<QMenu*, const char*> menus[] = {
        // clang-format off
        {w.menuService,
         "actEditSettings aUsers - aCreateNewDB actCompactDB actBackupDB actRecoveryDB actChangeDBPassword "
         "actClearDB - "
         "aFillDBFrom_VLN_1_0 actExport actImportStatement - [Переключиться·на·другую·БД] - aRelogin aExit"},
        {w.menuSwitchDB, "aOpenDB"},
        {w.menuReferences,
         "actEditCurrencies aMeasures aArticles aContractors aItems - actIncomingsReference "
         "actOutcomingReference"},
        {w.menuAccounts,
         "aCurrencyExchange aTransfer - actAddAccount actEditAccount aDeleteAccount actRecalc - "
         "actAccountsReport "
         "aAccountsGraph [Отчеты·по·счетам]"},
        {w.menuIncomings,
         "aAddIncoming aAddCopyIncoming aEditIncoming aDeleteIncoming - aAddDebtIncoming aAddRetDebtIncoming "
         "- "
         "actAddIncomingFromReference actAddIncomingToReference - actIncomingsReport aIncomingsGraph "
         "[Отчеты·по·доходам]"},
        {w.menuOutcomings,
         "aAddOutcoming aAddCopyOutcoming aEditOutcoming aDeleteOutcoming - aAddDebtOutcoming "
         "aAddRetDebtOutcoming - "
         "actAddOutcomingFromReference actAddOutcomingToReference - actOutcomingsReport aOutcomingsGraph "
         "[Отчеты·по·расходам]"},
        {w.menuReports, "(отчетов·нет)"},
        {w.menuHelp, "actContents - aShowHint - actCheckUpdate actProductSite - actAbout"},
        {w.pmIncomings,
         "aAddIncoming aAddCopyIncoming aRepeatSelectedIncomings aEditIncoming - miIncomingsCopy "
         "aDeleteIncoming - "
         "aAddDebtIncoming aAddRetDebtIncoming - aSetIncomingsAccount aSetIncomingsDate - "
         "actAddIncomingFromReference actAddIncomingToReference - actImportStatement - btnIncomingsSaveAs - "
         "miIncomingsGrouping"},
        {w.pmOutcomings,
         "aAddOutcoming aAddCopyOutcoming aRepeatSelectedOutcomings aEditOutcoming aDeleteOutcoming - "
         "aAddDebtOutcoming aAddRetDebtOutcoming - aSetOutcomingsAccount aSetOutcomingsDate - "
         "actAddOutcomingFromReference actAddOutcomingToReference - actImportStatement - btnOutcomingsSaveAs - "
         "miOutcomingsGrouping"},
        {w.pmAccounts,
         "actAddAccount actEditAccount aDeleteAccount actRecalc - btnAccountsSaveAs - miAccountsGrouping"},
        // clang-format on
    };
    for (const auto& [menu, expected] : menus) {
        // Stops before a null menu is used; the expected list in the message tells which row it
        // was.
        ASSERT_TRUE(menu) << expected;
        // The lists are compared whole, so a missing, extra or moved command fails, and so does a
        // lost separator.
        EXPECT_EQ(Entries(menu->actions()), Split(expected)) << menu->objectName().toStdString();
    }
    // When there are no reports, the menu holds one line saying so, which must not look like a
    // command that can be chosen.
    EXPECT_FALSE(w.menuReports->actions().value(0)->isEnabled());
    EXPECT_EQ(w.menuSwitchDB->objectName(), QStringLiteral("menuSwitchDB"));
    // Entries gives an action's name whenever it has one, so the lists above say nothing about the
    // captions of named items. They are checked here.
    EXPECT_EQ(w.miIncomingsCopy->text(), QStringLiteral("Копировать"));
    for (QAction* item : {w.miIncomingsSaveAs, w.miOutcomingsSaveAs, w.miAccountsSaveAs})
        EXPECT_EQ(item->text(), QStringLiteral("Сохранить как..."));
    // Grouping is a state that is on or off, so these items must be able to show a tick.
    for (QAction* item : {w.miIncomingsGrouping, w.miOutcomingsGrouping, w.miAccountsGrouping}) {
        EXPECT_EQ(item->text(), QStringLiteral("Группировка"));
        EXPECT_TRUE(item->isCheckable());
    }
}

TEST_F(MainWindowCommands, ToolbarsAndPanelsHoldTheirBoxesAndCommandsInOrder) {
    // The third column names the buttons without text. Incomes and expenses show edit, delete and
    // help as pictures only, while the accounts bar has no such button.
    const std::tuple<QToolBar*, const char*, const char*, const char*> bars[] = {
        // clang-format off
        // bar, entries ("·" a space), entries showing only their picture, title
        {w.bmMainFormBar2, "'Период' cbPeriod 'с' cbPeriodFrom 'по' cbPeriodTo", "", "Фильтр"},
        {w.bmMainFormBar3, "'Рабочая·дата' cbWorkDate - 'Основная·валюта' cbMainCurrency", "", "Умолчания"},
        {w.tbAccounts, "actAddAccount actEditAccount aDeleteAccount actRecalc btnAccReport btnAccGraph ~ Справка", "",
         ""},
        {w.tbIncomings, "aAddIncoming aEditIncoming aDeleteIncoming - aHideInTransfers btnInReport btnInGraph ~ Справка",
         "aEditIncoming aDeleteIncoming Справка", ""},
        {w.tbOutcomings,
         "aAddOutcoming aEditOutcoming aDeleteOutcoming - aHideOutTransfers btnOutReport btnOutGraph ~ Справка",
         "aEditOutcoming aDeleteOutcoming Справка", ""},
        // clang-format on
    };
    for (const auto& [bar, expected, picturesOnly, title] : bars) {
        ASSERT_TRUE(bar) << expected;
        const QString name = bar->objectName();
        EXPECT_EQ(Entries(bar->actions(), bar), Split(expected)) << name.toStdString();
        EXPECT_EQ(bar->windowTitle(), QString::fromUtf8(title)) << name.toStdString();
        // Collects the actions whose buttons show only a picture. Labels, boxes and separators are
        // not tool buttons, so the cast gives null and they are left out.
        QList<QAction*> iconOnly;
        for (QAction* action : bar->actions()) {
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            if (button && button->toolButtonStyle() == Qt::ToolButtonIconOnly)
                iconOnly << action;
        }
        // Called without the bar, so entries are named by their actions alone. Being part of the
        // failure output, the bar's name tells which row of the table broke.
        EXPECT_EQ(Entries(iconOnly), Split(picturesOnly)) << name.toStdString();
    }
    EXPECT_EQ(w.toolBarArea(w.bmMainFormBar2), Qt::TopToolBarArea);
    EXPECT_EQ(w.toolBarArea(w.bmMainFormBar3), Qt::TopToolBarArea);
    QStringList kinds;
    // Reads the kinds of period in the order of their indexes, so a change of order fails as well
    // as a change of wording.
    for (int i = 0; i < w.cbPeriod->count(); ++i)
        kinds << w.cbPeriod->itemText(i);
    EXPECT_EQ(kinds, Split("День Неделя Месяц Год Произвольно Все·время"));

    // The report buttons run the lists' report commands and open their report submenus of
    // the menu bar.
    const std::tuple<QToolButton*, QMenu*, QAction*> reports[] = {
        // clang-format off
        {w.btnAccReport, w.menuAccounts, w.Actions().actAccountsReport},
        {w.btnInReport, w.menuIncomings, w.Actions().actIncomingsReport},
        {w.btnOutReport, w.menuOutcomings, w.Actions().actOutcomingsReport},
        // clang-format on
    };
    // The tooltip is compared with that of the report command, not with a fixed text, so the two
    // cannot drift apart.
    for (const auto& [button, menu, report] : reports) {
        const std::string name = button->objectName().toStdString();
        EXPECT_EQ(button->text(), QStringLiteral("Отчет")) << name;
        EXPECT_EQ(button->toolTip(), report->toolTip()) << name;
        // In this mode a click on the button runs its action, and only the arrow beside it opens
        // the menu.
        EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup) << name;
        // Compares pointers: the button must open the very submenu of the menu bar, not a copy
        // with the same contents. It is taken as the last entry of the list's menu, so a command
        // added after that submenu breaks this check.
        EXPECT_EQ(button->menu(), menu->actions().constLast()->menu<QMenu*>()) << name;
    }

    // Incomes beside expenses, the accounts below both; a coloured title over each list.
    EXPECT_EQ(w.centralWidget(), w.Splitter1);
    // A vertical splitter stacks its widgets: index 0, which holds the incomes and expenses, is
    // above and index 1, the accounts, below. The inner splitter sets its two side by side.
    EXPECT_EQ(w.Splitter1->orientation(), Qt::Vertical);
    EXPECT_EQ(w.Splitter1->widget(0), w.Splitter);
    EXPECT_EQ(w.Splitter1->widget(1), w.plAccounts);
    EXPECT_EQ(w.Splitter->orientation(), Qt::Horizontal);
    EXPECT_EQ(w.Splitter->widget(0), w.plIncomings);
    EXPECT_EQ(w.Splitter->widget(1), w.plOutcomings);
    // An empty title in the last column means that the panel has no title label, as with the
    // accounts.
    const std::tuple<QWidget*, QToolBar*, TDataGrid*, const char*> panels[] = {
        // clang-format off
        {w.plIncomings, w.tbIncomings, w.dbgIncomings, "Доходы"},
        {w.plOutcomings, w.tbOutcomings, w.dbgOutcomings, "Расходы"},
        {w.plAccounts, w.tbAccounts, w.dbgAccounts, ""},
        // clang-format on
    };
    for (const auto& [panel, bar, grid, title] : panels) {
        // Lists what the layout holds from top to bottom. A spacer has no widget and would appear
        // as a null entry, so one added to a panel fails the comparison.
        QList<QWidget*> parts;
        for (int i = 0; i < panel->layout()->count(); ++i)
            parts << panel->layout()->itemAt(i)->widget();
        // The label is found by name, the panel's own name with Header added: for a panel named
        // plIncomings that is plIncomingsHeader.
        auto* header = panel->findChild<QLabel*>(panel->objectName() + QStringLiteral("Header"));
        EXPECT_EQ(header ? header->text() : QString(), QString::fromUtf8(title));
        // The label is expected first only where it was found. A missing title does not slip
        // through, because the check above has already compared its text.
        const QList<QWidget*> expected =
            header ? QList<QWidget*>{header, bar, grid} : QList<QWidget*>{bar, grid};
        EXPECT_EQ(parts, expected) << panel->objectName().toStdString();
    }
    // The commands that repeat, move or redate selected records need several lines selected at
    // once in these two lists; accounts are handled one at a time.
    EXPECT_EQ(w.dbgIncomings->View()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(w.dbgOutcomings->View()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(w.dbgAccounts->View()->selectionMode(), QAbstractItemView::SingleSelection);
    // The background tells the lists apart: light green for incomes, light red for expenses.
    EXPECT_EQ(w.dbgIncomings->View()->palette().color(QPalette::Base), QColor(0xE0, 0xFF, 0xE0));
    EXPECT_EQ(w.dbgOutcomings->View()->palette().color(QPalette::Base), QColor(0xFF, 0xE0, 0xE0));
    // With this policy the view only signals the request for a menu, and the window's code has to
    // open the popup.
    for (QTreeView* view : {w.dbgIncomings->View(), w.dbgOutcomings->View(), w.dbgAccounts->View()})
        EXPECT_EQ(view->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(MainWindowCommands, OwnCommandsHaveTheirCaptionsPicturesShortcutsAndHints) {
    // One row of expected values for an action. A new command of the window needs its own row here
    // to be covered.
    struct Command {
        QAction* action;
        const char* name;
        const char* caption;
        const char* picture;  // "" none
        // The value of the action's dynamic property "category"; when the property is unset it
        // reads as an empty string.
        const char* category;
    };
    const Command commands[] = {
        // clang-format off
        {w.aExit, "aExit", "Выход", "exit", ""},
        {w.aOpenDB, "aOpenDB", "Выбрать БД...", "folder-open", ""},
        {w.aCreateNewDB, "aCreateNewDB", "Создать БД...", "database", ""},
        {w.aRelogin, "aRelogin", "Войти под другим именем...", "users", ""},
        {w.aFillDBFrom_VLN_1_0, "aFillDBFrom_VLN_1_0", "Перенести данные из Velunor Lite 1.0...", "", ""},
        {w.aArticles, "aArticles", "Статьи...", "article", ""},
        {w.aContractors, "aContractors", "Контрагенты...", "contractor", ""},
        {w.aMeasures, "aMeasures", "Единицы измерений...", "measure", ""},
        {w.aItems, "aItems", "Товары / виды работ", "item", ""},
        {w.aCurrencyExchange, "aCurrencyExchange", "Обмен валюты...", "exchange", ""},
        {w.aTransfer, "aTransfer", "Перенос средств...", "transfer", ""},
        {w.aAddIncoming, "aAddIncoming", "Новый доход...", "income-add", "Incomings"},
        {w.aAddCopyIncoming, "aAddCopyIncoming", "Повторить...", "repeat", "Incomings"},
        {w.aRepeatSelectedIncomings, "aRepeatSelectedIncomings", "Повторить выделенное...", "", "Incomings"},
        {w.aEditIncoming, "aEditIncoming", "Редактировать...", "edit", "Incomings"},
        {w.aDeleteIncoming, "aDeleteIncoming", "Удалить", "delete", "Incomings"},
        {w.aSetIncomingsDate, "aSetIncomingsDate", "Изменить дату...", "date", "Incomings"},
        {w.aSetIncomingsAccount, "aSetIncomingsAccount", "Изменить счет...", "", "Incomings"},
        {w.aAddDebtIncoming, "aAddDebtIncoming", "Новый займ...", "debt-in", "Incomings"},
        {w.aAddRetDebtIncoming, "aAddRetDebtIncoming", "Возврат займа...", "", "Incomings"},
        {w.aHideInTransfers, "aHideInTransfers", "Без переводов", "", ""},
        {w.aAddOutcoming, "aAddOutcoming", "Новый расход...", "outcome-add", "Outcomings"},
        {w.aAddCopyOutcoming, "aAddCopyOutcoming", "Повторить...", "repeat", "Outcomings"},
        {w.aRepeatSelectedOutcomings, "aRepeatSelectedOutcomings", "Повторить выделенное...", "",
         "Outcomings"},
        {w.aEditOutcoming, "aEditOutcoming", "Редактировать...", "edit", "Outcomings"},
        {w.aDeleteOutcoming, "aDeleteOutcoming", "Удалить", "delete", "Outcomings"},
        {w.aSetOutcomingsDate, "aSetOutcomingsDate", "Изменить дату...", "date", "Outcomings"},
        {w.aSetOutcomingsAccount, "aSetOutcomingsAccount", "Изменить счет...", "", "Outcomings"},
        {w.aAddDebtOutcoming, "aAddDebtOutcoming", "Новый займ...", "debt-out", "Outcomings"},
        {w.aAddRetDebtOutcoming, "aAddRetDebtOutcoming", "Возврат займа...", "", "Outcomings"},
        {w.aHideOutTransfers, "aHideOutTransfers", "Без переводов", "", ""},
        {w.aDeleteAccount, "aDeleteAccount", "Удалить", "delete", "Accounts"},
        // clang-format on
    };
    for (const Command& c : commands) {
        // Stops before a null action is used.
        ASSERT_TRUE(c.action) << c.name;
        const std::string name = c.name;
        EXPECT_EQ(c.action->objectName(), QString::fromLatin1(c.name));
        // The automation driver finds the commands by name within the window.
        EXPECT_EQ(w.findChild<QAction*>(QString::fromLatin1(c.name)), c.action) << name;
        EXPECT_EQ(c.action->text(), QString::fromUtf8(c.caption)) << name;
        EXPECT_EQ(c.action->property("category").toString(), QString::fromUtf8(c.category)) << name;
        // Tests the first character, so an empty string means that the action must have no icon at
        // all. Otherwise the name is turned into a resource path: exit becomes :/main/exit.svg.
        if (*c.picture) {
            const QIcon expected(QStringLiteral(":/main/%1.svg").arg(QString::fromLatin1(c.picture)));
            EXPECT_FALSE(c.action->icon().isNull()) << name;
            EXPECT_EQ(Picture(c.action->icon()), Picture(expected)) << name;
        } else {
            EXPECT_TRUE(c.action->icon().isNull()) << name;
        }
        // The two commands that hide transfers are switches. They are the only ones here that may
        // be checkable, and each other command is tested for not being so.
        const bool hides = c.action == w.aHideInTransfers || c.action == w.aHideOutTransfers;
        EXPECT_EQ(c.action->isCheckable(), hides) << name;
        // Exit is the one command in the table with a shortcut, which is checked after the loop. A
        // shortcut given to another of these commands fails here.
        if (c.action != w.aExit) {
            EXPECT_TRUE(c.action->shortcut().isEmpty()) << name;
        }
        // The plain hint is the caption without its dots: "Новый доход..." gives "Новый доход".
        // QAction builds such a hint itself when none is set. The two switches and the command
        // that opens a database have hints of their own, compared below.
        if (!hides && c.action != w.aOpenDB) {
            EXPECT_EQ(c.action->toolTip(), c.action->text().remove(QStringLiteral("..."))) << name;
        }
    }
    EXPECT_EQ(w.aExit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
    // By default a shortcut works only in its own window; with this context it works whichever
    // window of the application is active.
    EXPECT_EQ(w.aExit->shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_EQ(w.aOpenDB->toolTip(), QStringLiteral("Открыть базу данных"));
    EXPECT_EQ(w.aOpenDB->statusTip(), QStringLiteral("Открыть базу данных"));
    for (QAction* hide : {w.aHideInTransfers, w.aHideOutTransfers}) {
        EXPECT_EQ(hide->toolTip(),
                  QStringLiteral("Не показывать переводы между счетами и обмен валют: ни в списке, "
                                 "ни в группах, ни в итоге"));
        // The status bar must show the same long explanation as the tooltip.
        EXPECT_EQ(hide->statusTip(), hide->toolTip());
        // Both switches start off, so a new window does not hide transfers until the user asks for
        // it.
        EXPECT_FALSE(hide->isChecked());
    }
    // The import of first-generation files can be used.
    EXPECT_TRUE(w.aFillDBFrom_VLN_1_0->isEnabled());
}

}  // namespace
