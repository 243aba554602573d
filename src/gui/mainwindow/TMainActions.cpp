/*
 * Builds the main window's own actions from a constant table. Create walks the rows once, makes an
 * action for each, sets only the properties the row gives and stores the pointer in the window
 * through the row's member pointer. The menus, panels and enabling rules read those members
 * directly, so Create has to run before any of them.
 */
#include "gui/mainwindow/TMainActions.h"

#include "gui/mainwindow/TMainIcons.h"
#include "gui/mainwindow/TfrmMain.h"

#include <QAction>

namespace {

constexpr char kTransfersHint[] =
    "Не показывать переводы между счетами и обмен валют: ни в списке, ни в группах, ни в итоге";

using M = TfrmMain;
// Stands for "no shortcut": Create compares each row's combination with this value and sets a
// shortcut only when they differ.
constexpr QKeyCombination kNone;

// Each row names its member twice, as a pointer and as text, and the two must be kept in step by
// hand: the pointer decides where the action is stored, the text becomes its object name. The
// order of the rows is only the order of creation, since menus and toolbars pick the actions by
// member. A command without a row gets no action from Create.
constexpr TMainActions::Row kRows[] = {
    // member, name, caption, picture, shortcut, hint, category, flags
    {&M::aExit, "aExit", "Выход", "exit", Qt::ALT | Qt::Key_X, nullptr, nullptr, 0},
    {&M::aOpenDB, "aOpenDB", "Выбрать БД...", "folder-open", kNone, "Открыть базу данных", nullptr, 0},
    {&M::aCreateNewDB, "aCreateNewDB", "Создать БД...", "database", kNone, nullptr, nullptr, 0},
    {&M::aRelogin, "aRelogin", "Войти под другим именем...", "users", kNone, nullptr, nullptr, 0},
    {&M::aFillDBFrom_VLN_1_0, "aFillDBFrom_VLN_1_0", "Перенести данные из Velunor Lite 1.0...", nullptr,
     kNone, nullptr, nullptr, 0},
    {&M::aArticles, "aArticles", "Статьи...", "article", kNone, nullptr, nullptr, 0},
    {&M::aContractors, "aContractors", "Контрагенты...", "contractor", kNone, nullptr, nullptr, 0},
    {&M::aMeasures, "aMeasures", "Единицы измерений...", "measure", kNone, nullptr, nullptr, 0},
    {&M::aItems, "aItems", "Товары / виды работ", "item", kNone, nullptr, nullptr, 0},
    {&M::aCurrencyExchange, "aCurrencyExchange", "Обмен валюты...", "exchange", kNone, nullptr, nullptr, 0},
    {&M::aTransfer, "aTransfer", "Перенос средств...", "transfer", kNone, nullptr, nullptr, 0},

    {&M::aAddIncoming, "aAddIncoming", "Новый доход...", "income-add", kNone, nullptr, "Incomings", 0},
    {&M::aAddCopyIncoming, "aAddCopyIncoming", "Повторить...", "repeat", kNone, nullptr, "Incomings", 0},
    {&M::aRepeatSelectedIncomings, "aRepeatSelectedIncomings", "Повторить выделенное...", nullptr, kNone,
     nullptr, "Incomings", 0},
    {&M::aEditIncoming, "aEditIncoming", "Редактировать...", "edit", kNone, nullptr, "Incomings", 0},
    {&M::aDeleteIncoming, "aDeleteIncoming", "Удалить", "delete", kNone, nullptr, "Incomings", 0},
    {&M::aSetIncomingsDate, "aSetIncomingsDate", "Изменить дату...", "date", kNone, nullptr, "Incomings", 0},
    {&M::aSetIncomingsAccount, "aSetIncomingsAccount", "Изменить счет...", nullptr, kNone, nullptr,
     "Incomings", 0},
    {&M::aAddDebtIncoming, "aAddDebtIncoming", "Новый займ...", "debt-in", kNone, nullptr, "Incomings", 0},
    {&M::aAddRetDebtIncoming, "aAddRetDebtIncoming", "Возврат займа...", nullptr, kNone, nullptr, "Incomings",
     0},
    {&M::aHideInTransfers, "aHideInTransfers", "Без переводов", nullptr, kNone, kTransfersHint, nullptr,
     TMainActions::kCheckable},

    {&M::aAddOutcoming, "aAddOutcoming", "Новый расход...", "outcome-add", kNone, nullptr, "Outcomings", 0},
    {&M::aAddCopyOutcoming, "aAddCopyOutcoming", "Повторить...", "repeat", kNone, nullptr, "Outcomings", 0},
    {&M::aRepeatSelectedOutcomings, "aRepeatSelectedOutcomings", "Повторить выделенное...", nullptr, kNone,
     nullptr, "Outcomings", 0},
    {&M::aEditOutcoming, "aEditOutcoming", "Редактировать...", "edit", kNone, nullptr, "Outcomings", 0},
    {&M::aDeleteOutcoming, "aDeleteOutcoming", "Удалить", "delete", kNone, nullptr, "Outcomings", 0},
    {&M::aSetOutcomingsDate, "aSetOutcomingsDate", "Изменить дату...", "date", kNone, nullptr, "Outcomings",
     0},
    {&M::aSetOutcomingsAccount, "aSetOutcomingsAccount", "Изменить счет...", nullptr, kNone, nullptr,
     "Outcomings", 0},
    {&M::aAddDebtOutcoming, "aAddDebtOutcoming", "Новый займ...", "debt-out", kNone, nullptr, "Outcomings",
     0},
    {&M::aAddRetDebtOutcoming, "aAddRetDebtOutcoming", "Возврат займа...", nullptr, kNone, nullptr,
     "Outcomings", 0},
    {&M::aHideOutTransfers, "aHideOutTransfers", "Без переводов", nullptr, kNone, kTransfersHint, nullptr,
     TMainActions::kCheckable},

    {&M::aDeleteAccount, "aDeleteAccount", "Удалить", "delete", kNone, nullptr, "Accounts", 0},
};

}  // namespace

// The row of aExit must keep its shortcut: after the loop that shortcut is read back and put first
// in a new list, because setShortcuts replaces what was set before. Alt+X therefore stays the
// primary key, the one a menu shows.
void TMainActions::Create(TfrmMain& window) {
    for (const Row& row : kRows) {
        auto* action = new QAction(QString::fromUtf8(row.caption), &window);
        action->setObjectName(QString::fromLatin1(row.name));
        if (row.picture)
            action->setIcon(MainIcon(row.picture));
        // Without a hint the tooltip is left to Qt, which derives it from the caption.
        if (row.hint) {
            action->setToolTip(QString::fromUtf8(row.hint));
            action->setStatusTip(QString::fromUtf8(row.hint));
        }
        if (row.shortcut != kNone) {
            action->setShortcut(QKeySequence(row.shortcut));
            action->setShortcutContext(Qt::ApplicationShortcut);
        }
        // The property is absent, not empty, on commands that belong to no list.
        if (row.category)
            action->setProperty("category", QString::fromLatin1(row.category));
        // The mask leaves 1 for a switch and 0 for the others, so a row with only kDisabled (2)
        // does not become checkable.
        action->setCheckable(row.flags & kCheckable);
        if (row.flags & kDisabled)
            action->setEnabled(false);
        // The member pointer is taken from the row first and then applied to the window, so for
        // the first row this assigns window.aExit.
        window.*row.member = action;
    }
    // The desktop's own key for quitting, beside the program's.
    window.aExit->setShortcuts({window.aExit->shortcut(), QKeySequence(QKeySequence::Quit)});
}
