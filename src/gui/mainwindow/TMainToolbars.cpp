/*
 * Builds the window's two toolbars and stores the bars and boxes in the window's own fields, where
 * the window finds them afterwards. Each box is made as a child of its bar, then captions and
 * boxes are added in the order in which they appear. No signals are connected and no dates or
 * currencies are loaded here, so that is left to other code once Build has run.
 */
#include "gui/mainwindow/TMainToolbars.h"

#include "gui/mainwindow/TfrmMain.h"
#include "gui/widgets/TDateEdit.h"

#include <QComboBox>
#include <QLabel>
#include <QToolBar>

namespace {

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setContentsMargins(6, 0, 4, 0);
    return label;
}

TDateEdit* DateBox(const char* name, QWidget* parent) {
    auto* box = new TDateEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    // A bound counts once it is typed whole or picked, not at every keystroke.
    box->setKeyboardTracking(false);
    box->setMinimumWidth(110);
    return box;
}

}  // namespace

void TMainToolbars::Build(TfrmMain& w) {
    w.bmMainFormBar2 = w.addToolBar(QStringLiteral("Фильтр"));
    // QMainWindow's saveState and restoreState recognise a toolbar by its object name, so a
    // changed name would no longer match a saved layout.
    w.bmMainFormBar2->setObjectName(QStringLiteral("bmMainFormBar2"));
    w.bmMainFormBar3 = w.addToolBar(QStringLiteral("Умолчания"));
    w.bmMainFormBar3->setObjectName(QStringLiteral("bmMainFormBar3"));
    for (QToolBar* bar : {w.bmMainFormBar2, w.bmMainFormBar3}) {
        bar->setIconSize(QSize(16, 16));
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }

    QToolBar* filter = w.bmMainFormBar2;
    w.cbPeriod = new QComboBox(filter);
    w.cbPeriod->setObjectName(QStringLiteral("cbPeriod"));
    // Indexes run from 0 for "День" to 5 for "Все время"; code that works by index depends on this
    // order. The first item added to an empty combo box becomes current, so the box starts at 0.
    w.cbPeriod->addItems({QStringLiteral("День"), QStringLiteral("Неделя"), QStringLiteral("Месяц"),
                          QStringLiteral("Год"), QStringLiteral("Произвольно"), QStringLiteral("Все время")});
    w.cbPeriod->setMinimumWidth(120);
    w.cbPeriodFrom = DateBox("cbPeriodFrom", filter);
    w.cbPeriodTo = DateBox("cbPeriodTo", filter);
    filter->addWidget(Caption(QStringLiteral("Период"), filter));
    filter->addWidget(w.cbPeriod);
    filter->addWidget(Caption(QStringLiteral("с"), filter));
    filter->addWidget(w.cbPeriodFrom);
    filter->addWidget(Caption(QStringLiteral("по"), filter));
    filter->addWidget(w.cbPeriodTo);

    QToolBar* defaults = w.bmMainFormBar3;
    w.cbWorkDate = DateBox("cbWorkDate", defaults);
    w.cbMainCurrency = new QComboBox(defaults);
    w.cbMainCurrency->setObjectName(QStringLiteral("cbMainCurrency"));
    // As wide as the longest currency name it lists.
    w.cbMainCurrency->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Keeps room for 16 characters even while the list is empty or its names are short.
    w.cbMainCurrency->setMinimumContentsLength(16);
    w.cbMainCurrency->setMaxVisibleItems(7);
    defaults->addWidget(Caption(QStringLiteral("Рабочая дата"), defaults));
    defaults->addWidget(w.cbWorkDate);
    defaults->addSeparator();
    defaults->addWidget(Caption(QStringLiteral("Основная валюта"), defaults));
    defaults->addWidget(w.cbMainCurrency);
}
