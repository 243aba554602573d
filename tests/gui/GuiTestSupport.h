#pragma once

#include "TestSupport.h"
#include "core/data/TdmDataManager.h"

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace GuiTest {

// Runs action on the first visible window of type T (the active modal dialog first) as soon
// as one appears; the check repeats every few milliseconds while the test waits in a modal
// dialog or an event loop. The returned flag turns true once the action ran; when the test
// drops the flag, a watch that never fired ends with it.
template <typename T>
std::shared_ptr<bool> WhenShown(std::function<void(T*)> action) {
    auto done = std::make_shared<bool>(false);
    auto timer = new QTimer(qApp);
    timer->setInterval(5);
    std::weak_ptr<bool> watched = done;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action, watched] {
        std::shared_ptr<bool> flag = watched.lock();
        if (!flag) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        T* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* candidate = qobject_cast<T*>(top); candidate && candidate->isVisible()) {
                    window = candidate;
                    break;
                }
            }
        }
        if (!window || !window->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        *flag = true;
        action(window);
    });
    timer->start();
    return done;
}

// Types the text into the widget key by key, as a user would (any alphabet).
void TypeText(QWidget* widget, const QString& text);

// A user of a test database: name, PASSWD as stored, IS_ENCODED, IS_ADMIN.
struct UserRow {
    QString name;
    QString passwd;
    bool encoded = false;
    bool admin = false;
};

// A fresh database of the program in the sandbox (copied from one made once per run).
QString MakeDatabase(TestSupport::Sandbox& sandbox, const QString& fileName);
// A household database with a few hundred operations over twenty years (made once per run,
// seed 11): the file to copy for tests of windows that show data.
QString HouseholdTemplate();
// A copy of the household template opened by a data module, as the administrator, with
// the session object published as Variables (and the data module as dmDataManager): the
// base of tests of windows that work on an open database.
class OpenHousehold : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TVariables& vars() { return sandbox.variables(); }

    TestSupport::Sandbox sandbox;
    QString file;
    std::unique_ptr<TdmDataManager> dm;
};

// A generated household of the given number of operations, opened for the administrator
// as the program's globals see it; the globals are let go with it.
class GeneratedHousehold {
public:
    explicit GeneratedHousehold(qint64 operations);
    ~GeneratedHousehold();
    GeneratedHousehold(const GeneratedHousehold&) = delete;
    GeneratedHousehold& operator=(const GeneratedHousehold&) = delete;

    TVariables& vars() { return sandbox.variables(); }
    TdmDataManager& data() { return *dm; }

private:
    TestSupport::Sandbox sandbox;
    std::unique_ptr<TdmDataManager> dm;
};

// Replaces the users of a database by the given ones (IDs from 1).
void SetUsers(const QString& path, const std::vector<UserRow>& users);
// Drops USERS: a file used without a login.
void DropUsers(const QString& path);
// PASSWD and IS_ENCODED of a user.
std::pair<QString, bool> StoredPassword(const QString& path, const QString& name);

}  // namespace GuiTest
