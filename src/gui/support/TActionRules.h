#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QAction;

// Enabling rules of commands, evaluated whenever the program becomes idle (the event loop
// is about to wait), so that a command's state follows whatever it depends on without
// every change having to announce itself. Update() evaluates them at once.
class TActionRules : public QObject {
    Q_OBJECT
public:
    explicit TActionRules(QObject* parent = nullptr);

    // The action is enabled exactly while the rule answers true.
    void Add(QAction* action, std::function<bool()> rule);
    void Update();

private:
    struct Rule {
        QPointer<QAction> action;
        std::function<bool()> enabled;
    };
    std::vector<Rule> m_rules;
    bool m_updating = false;
};
