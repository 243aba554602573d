/*
 * Keeps actions with their rules and sets each action's enabled state from its rule in Update,
 * which runs before the event loop blocks or on a direct call. Actions deleted meanwhile are
 * skipped.
 */
#include "gui/support/TActionRules.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>

TActionRules::TActionRules(QObject* parent) : QObject(parent) {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(
            QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TActionRules::Update);
}

void TActionRules::Add(QAction* action, std::function<bool()> rule) {
    m_rules.push_back({action, std::move(rule)});
}

void TActionRules::Update() {
    // A rule that leads back here returns at once, and the outer pass finishes the list.
    if (m_updating)
        return;
    m_updating = true;
    for (const Rule& rule : m_rules)
        if (rule.action) {
            bool enabled = false;
            try {
                enabled = rule.enabled();
            } catch (...) {
                enabled = false;  // a rule that cannot be evaluated keeps its command off
            }
            rule.action->setEnabled(enabled);
        }
    m_updating = false;
}
