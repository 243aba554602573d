// Times the real program's main window (offscreen) on generated households: from the login
// to the window shown with its three grids painted for "Все время", scrolling the expenses
// to the end, switching the period, storing a new expense through its dialog until the grid,
// its footers and the account balances are painted again, and the memory of the process.
//
//   velunor-bench-window [--operations 100000,1000000] [--dir /tmp/velunor-bench] [--seed 1]
//                        [--runs 7] [--only scroll|period|store|group|sort|graph|report]
//
// Each household is measured in a process of its own (the program started as a user starts
// it, the selection and login dialogs answered as they appear), so the memory figures are
// those of one session. Generated files are kept in --dir and reused; each run works on a
// fresh copy. Times are medians of --runs repetitions unless marked "first".
#include "BenchSupport.h"
#include "core/app/TVariables.h"
#include "core/data/TQueryModel.h"
#include "core/data/TdmDataManager.h"
#include "core/reports/TGraphInfo.h"
#include "core/support/Money.h"
#include "gui/app/TApplicationStartup.h"
#include "gui/mainwindow/TAutoBackupRunner.h"
#include "gui/mainwindow/TfrmMain.h"
#include "gui/operations/TfrmOutcomingEdit.h"
#include "gui/reports/TReportPageView.h"
#include "gui/reports/TfrmGraphPreview.h"
#include "gui/reports/TfrmReportPreview.h"
#include "gui/session/TfrmLogin.h"
#include "gui/session/TfrmSelectDB.h"
#include "gui/support/TDataGrid.h"
#include "gui/support/TVelunorApplication.h"
#include "gui/widgets/TDateEdit.h"
#include "gui/widgets/TLookupCombo.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

namespace {

using namespace Bench;

constexpr const char* kResultTag = "RESULT\t";

// One measure reported by the measuring process to the one printing the table.
void Report(const QString& what, const QString& value) {
    std::printf("%s%s\t%s\n", kResultTag, what.toUtf8().constData(), value.toUtf8().constData());
    std::fflush(stdout);
}

// With --only, the measures of one part (for profiling); the login is always measured.
QString only;
bool Wanted(const char* part) {
    return only.isEmpty() || only == QLatin1String(part);
}

bool failed = false;
void Fail(const QString& what) {
    std::fprintf(stderr, "FAILED: %s\n", what.toUtf8().constData());
    failed = true;
}

// Lets the window handle what is pending (model resets, layouts) and paints it all at once,
// as the screen would show it.
void Settle(QWidget& window) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    window.repaint();
}

// Calls action once a visible top-level window of type T appears (polls the event loop).
template <typename T>
void WhenShown(std::function<void(T*)> action) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<T*>(top); window && window->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(window);
                return;
            }
        }
    });
    timer->start();
}

// Kilobytes of a "VmRSS:"/"VmHWM:" line of /proc/self/status.
qint64 StatusKb(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

QString Mb(qint64 kb) {
    return QString::number(double(kb) / 1024.0, 'f', 0) + QStringLiteral(" MB");
}

void SendKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(to, &release);
}

// The first run of work (a grouping by a column the list has not read yet) and the median of
// the others (the column kept), as "first / again".
QString FirstAndAgain(int runs, const std::function<void()>& work, const std::function<void()>& before) {
    std::vector<double> times;
    for (int i = 0; i < std::max(runs, 2); ++i) {
        before();
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double first = times.front();
    times.erase(times.begin());
    std::sort(times.begin(), times.end());
    return Format(first) + QStringLiteral(" / ") + Format(times[times.size() / 2]);
}

// New expenses typed into their dialog: the median time from OK to the grid, its footers
// and the account balances painted again.
void StoreExpenses(TfrmMain& w, int runs, const QString& label) {
    TDataGrid* expenses = w.dbgOutcomings;
    TQueryModel& list = *expenses->Model();
    std::vector<double> stores;
    for (int i = 0; i < runs; ++i) {
        const QString footer = expenses->FooterText(QStringLiteral("CVALUE"));
        const QString balance = w.dbgAccounts->FooterText(QStringLiteral("CUR_BALANCE_MAIN"));
        QElapsedTimer t;
        bool filled = false;
        WhenShown<TfrmOutcomingEdit>([&](TfrmOutcomingEdit* d) {
            auto* account = d->findChild<TLookupCombo*>(QStringLiteral("editAccount"));
            if (account && account->count() > 1) {
                account->setCurrentIndex(1);
                emit account->activated(1);
            }
            d->qDocEdit().setValue(QStringLiteral("CVALUE"),
                                   QVariant::fromValue(Money::fromUnits(12345000 + i)));
            d->qDocEdit().setValue(QStringLiteral("COMMENTS"), QStringLiteral("Замер скорости"));
            filled = true;
            t.start();
            d->OkButton()->click();
        });
        w.aAddOutcoming->trigger();
        Settle(w);
        const double ms = t.isValid() ? Ms(t) : -1;
        if (!filled || ms < 0) {
            Fail(QStringLiteral("the expense dialog did not come up"));
            break;
        }
        stores.push_back(ms);
        const qint64 newest =
            dmDataManager->Connection().scalar(QStringLiteral("SELECT MAX(ID) FROM OUTCOMINGS")).toLongLong();
        if (list.CurrentId() != newest)
            Fail(QStringLiteral("the stored expense is not the current row of the grid"));
        if (expenses->FooterText(QStringLiteral("CVALUE")) == footer)
            Fail(QStringLiteral("the expenses footer did not change"));
        if (w.dbgAccounts->FooterText(QStringLiteral("CUR_BALANCE_MAIN")) == balance)
            Fail(QStringLiteral("the account balances did not change"));
    }
    if (!stores.empty()) {
        std::sort(stores.begin(), stores.end());
        Report(label, Format(stores[stores.size() / 2]));
    }
}

// The measures taken in the shown window; closes it at the end.
void MeasureWindow(TfrmMain& w, int runs) {
    TDataGrid* expenses = w.dbgOutcomings;
    QTreeView* view = expenses->View();
    TQueryModel& list = *expenses->Model();
    Report(QStringLiteral("rows: incomes / expenses / accounts"),
           QStringLiteral("%1 / %2 / %3")
               .arg(w.dbgIncomings->Model()->RowCount())
               .arg(list.RowCount())
               .arg(w.dbgAccounts->Model()->RowCount()));

    // Scrolling the expenses to the end: Ctrl+End in the grid, and the scroll bar dragged down.
    view->setFocus();
    const bool scrolling = Wanted("scroll");
    // Ctrl+End in the grid (the current row to the last), from Ctrl+Home each time.
    auto toTheEnd = [&] {
        return Format(Median(
            runs,
            [&] {
                SendKey(view, Qt::Key_End, Qt::ControlModifier);
                Settle(w);
            },
            [&] {
                SendKey(view, Qt::Key_Home, Qt::ControlModifier);
                Settle(w);
            }));
    };
    if (scrolling) {
        Report(QStringLiteral("expenses grid: Ctrl+End (current row to the last) + paint"), toTheEnd());
        if (list.CurrentRow() != list.RowCount() - 1)
            Fail(QStringLiteral("Ctrl+End did not reach the last expense"));
        Report(QStringLiteral("expenses grid: scroll bar to the end + paint"),
               Format(Median(
                   runs,
                   [&] {
                       view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
                       Settle(w);
                   },
                   [&] {
                       view->verticalScrollBar()->setValue(0);
                       Settle(w);
                   })));
    }

    // Switching the period in its box; the work date inside the generated years.
    dmDataManager->Session().SetWorkDate(QDate(2025, 6, 15));
    auto switchTo = [&](int kind) {
        w.cbPeriod->setCurrentIndex(kind);
        Settle(w);
    };
    struct Switch {
        const char* label;
        int from, to;
    } switches[] = {{"\"Все время\" → \"Год\"", 5, 3},
                    {"\"Год\" → \"Все время\"", 3, 5},
                    {"\"Все время\" → \"Месяц\"", 5, 2},
                    {"\"Месяц\" → \"Все время\"", 2, 5}};
    for (const Switch& s : switches)
        if (Wanted("period"))
            Report(QStringLiteral("switch the period %1 + paint").arg(QString::fromUtf8(s.label)),
                   Format(Median(
                       runs, [&] { switchTo(s.to); }, [&] { switchTo(s.from); })));
    if (w.cbPeriod->currentIndex() != 5 || dmDataManager->PeriodFrom().isValid())
        Fail(QStringLiteral("the period did not come back to all time"));

    if (Wanted("store"))
        StoreExpenses(
            w, runs,
            QStringLiteral("store a new expense from its dialog (OK → grid, footers, balances painted)"));

    if (Wanted("group")) {
        // Grouping the expenses by account (dragging the header into the group panel).
        Report(QStringLiteral("group the expenses by account + paint: first time / again"),
               FirstAndAgain(
                   runs,
                   [&] {
                       expenses->GroupBy(QStringLiteral("ACCOUNT"));
                       Settle(w);
                   },
                   [&] {
                       expenses->GroupBy(QString());
                       Settle(w);
                   }));
        if (expenses->GroupField() != QStringLiteral("ACCOUNT"))
            Fail(QStringLiteral("the expenses were not grouped"));
        if (scrolling)
            Report(QStringLiteral("grouped expenses: Ctrl+End + paint"), toTheEnd());
        StoreExpenses(w, std::min(runs, 3), QStringLiteral("store a new expense while grouped by account"));
        expenses->GroupBy(QString());
        Settle(w);

        Report(QStringLiteral("group the expenses by category + paint: first time / again"),
               FirstAndAgain(
                   runs,
                   [&] {
                       expenses->GroupBy(QStringLiteral("ARTICLE"));
                       Settle(w);
                   },
                   [&] {
                       expenses->GroupBy(QString());
                       Settle(w);
                   }));
        if (expenses->GroupField() != QStringLiteral("ARTICLE"))
            Fail(QStringLiteral("the expenses were not grouped by category"));
        expenses->GroupBy(QString());
        Settle(w);

        Report(QStringLiteral("memory: resident now / peak of the process"),
               Mb(StatusKb("VmRSS:")) + QStringLiteral(" / ") + Mb(StatusKb("VmHWM:")));

        // Every other column the grid offers to group by.
        for (const char* field : {"CDATE", "CVALUE", "CURR_TITLE", "CONTRACTOR", "ITEM", "USER", "MEASURE",
                                  "PRICE", "QUANTITY", "COMMENTS", "ARTICLE_TYPE"}) {
            const QString name = QString::fromLatin1(field);
            if (!expenses->CanGroupBy(list.FieldIndex(name)))
                continue;
            Report(QStringLiteral("group the expenses by %1 + paint: first time / again").arg(name),
                   FirstAndAgain(
                       std::min(runs, 3),
                       [&] {
                           expenses->GroupBy(name);
                           Settle(w);
                       },
                       [&] {
                           expenses->GroupBy(QString());
                           Settle(w);
                       }));
            if (expenses->GroupField() != name)
                Fail(QStringLiteral("the expenses were not grouped by ") + name);
            expenses->GroupBy(QString());
            Settle(w);
        }
    }

    // Sorting by a click on a caption: the amount, then the date again (each click after the
    // other caption sorts ascending).
    auto clickCaption = [&](const QString& field) {
        emit view->header()->sectionClicked(list.FieldIndex(field));
        Settle(w);
    };
    if (Wanted("sort")) {
        Report(QStringLiteral("sort the expenses by amount (caption clicked) + paint"),
               Format(Median(
                   runs, [&] { clickCaption(QStringLiteral("CVALUE")); },
                   [&] { clickCaption(QStringLiteral("CDATE")); })));
        if (list.OrderField() != QStringLiteral("CVALUE"))
            Fail(QStringLiteral("the expenses were not sorted by amount"));
        Report(QStringLiteral("sort the expenses by date (caption clicked) + paint"),
               Format(Median(
                   runs, [&] { clickCaption(QStringLiteral("CDATE")); },
                   [&] { clickCaption(QStringLiteral("CVALUE")); })));
        if (list.OrderField() != QStringLiteral("CDATE"))
            Fail(QStringLiteral("the expenses were not sorted by date"));
    }

    if (Wanted("graph")) {
        // Each graph shipped beside the program, all time as the period: from the command to
        // the chart painted in its window (the window is then closed).
        const QString folder = dmDataManager->Settings().AppPath() + QStringLiteral("graphs");
        for (const TGraphInfo& graph : TGraphData::Load(folder)) {
            std::vector<double> times;
            for (int run = 0; run < std::min(runs, 3); ++run) {
                QElapsedTimer t;
                WhenShown<TfrmGraphPreview>([&](TfrmGraphPreview* preview) {
                    Settle(*preview);
                    times.push_back(Ms(t));
                    preview->reject();
                });
                t.start();
                frmGraphPreview->ShowGraph(graph.FileName);
            }
            if (times.empty()) {
                Fail(QStringLiteral("the graph %1 was not shown").arg(graph.FileName));
                continue;
            }
            std::sort(times.begin(), times.end());
            Report(
                QStringLiteral("graph \"%1\" (%2): command → chart painted").arg(graph.Title, graph.FileName),
                Format(times[times.size() / 2]));
        }
    }

    if (Wanted("report")) {
        // The expenses report of the work date's month, opened as the menu opens it: from the
        // command to its first sheet on the screen, and to every sheet laid out; then the
        // same for the three months up to it, typed into the preview's "с" box.
        switchTo(2);  // "Месяц"
        struct Times {
            std::vector<double> first, all;
            size_t rows = 0;
            int pages = 0;
        } month, quarter;
        // Watched from the event loop: the report is built while the preview is shown.
        for (int run = 0; run < std::min(runs, 3); ++run) {
            QElapsedTimer t;
            WhenShown<TfrmReportPreview>([&](TfrmReportPreview* preview) {
                auto* sheets = preview->findChild<TReportPageView*>();
                auto* watch = new QTimer(preview);
                watch->setInterval(1);
                Times* times = &month;
                bool shown = false;
                QObject::connect(watch, &QTimer::timeout, preview,
                                 [&, preview, sheets, watch, times, shown]() mutable {
                                     if (!shown) {
                                         if (!preview->Built() || sheets->SheetsPainted() == 0)
                                             return;
                                         times->first.push_back(Ms(t));
                                         shown = true;
                                     }
                                     if (!preview->PagesComplete())
                                         return;
                                     times->all.push_back(Ms(t));
                                     times->rows = preview->Built()->rows.rows.size();
                                     times->pages = preview->PageCount();
                                     if (times == &quarter) {
                                         watch->stop();
                                         watch->deleteLater();
                                         preview->reject();
                                         return;
                                     }
                                     times = &quarter;
                                     shown = false;
                                     auto* from = preview->findChild<TDateEdit*>(QStringLiteral("deFrom"));
                                     from->setNullableDate(QDate(2025, 4, 1));
                                     t.start();
                                     emit from->dateEdited(from->nullableDate());
                                 });
                watch->start();
            });
            t.start();
            frmReportPreview->ShowReport(QStringLiteral("Расходы"));
        }
        for (auto [label, times] : {std::pair{"one month 2025-06 (\"Месяц\"): command", &month},
                                    std::pair{"2025-04..06 (\"с\" typed in the preview): date", &quarter}}) {
            if (times->first.empty() || times->pages == 0) {
                Fail(QStringLiteral("the report was not shown"));
                continue;
            }
            std::sort(times->first.begin(), times->first.end());
            std::sort(times->all.begin(), times->all.end());
            Report(QStringLiteral(
                       "report \"Расходы\", %1 → first sheet painted / every sheet laid out (rows, sheets)")
                       .arg(QString::fromUtf8(label)),
                   QStringLiteral("%1 / %2 (%3 rows, %4 sheets)")
                       .arg(Format(times->first[times->first.size() / 2]),
                            Format(times->all[times->all.size() / 2]))
                       .arg(times->rows)
                       .arg(times->pages));
        }
        switchTo(5);
    }

    Report(QStringLiteral("memory after grouping by every column: resident now / peak"),
           Mb(StatusKb("VmRSS:")) + QStringLiteral(" / ") + Mb(StatusKb("VmHWM:")));
    w.close();
}

// The measuring process: the program started on the file with the settings in a temporary
// folder; the dialogs before the main window answered as a user would.
int Measure(const QString& file, int runs) {
    QTemporaryDir settings;
    TVariablesPaths paths = TVariablesPaths::Default();
    paths.userFile = settings.filePath(QStringLiteral("user.ini"));
    paths.appPath = TVariablesPaths::AppPathFor(QCoreApplication::applicationDirPath());
    {
        TVariables prepared(paths);
        prepared.SetDBName(file);
        prepared.SetPeriod(5);  // "Все время"
        prepared.SetPeriodFrom(QDate());
        prepared.SetPeriodTo(QDate());
    }

    QElapsedTimer sinceLogin;
    WhenShown<TfrmSelectDB>([](TfrmSelectDB* d) { d->OkButton()->click(); });
    WhenShown<TfrmLogin>([&](TfrmLogin* d) {
        d->UserBox()->setEditText(QStringLiteral("admin"));
        d->PasswordBox()->clear();
        sinceLogin.start();
        d->accept();
    });
    TStartupOptions options;
    options.paths = paths;
    options.databaseFile = file;
    options.onMainWindowShown = [&](TfrmMain& w) {
        Settle(w);
        if (!sinceLogin.isValid()) {
            Fail(QStringLiteral("the login dialog was not answered"));
        } else {
            Report(QStringLiteral("login → main window shown, three grids painted, \"Все время\" (first)"),
                   Format(Ms(sinceLogin)));
        }
        // The day's automatic copy and the check of the file's pages run on threads of their
        // own once the window is shown; the measures below are of the window alone, so they
        // are let finish first.
        if (TAutoBackupRunner* backup = TAutoBackupRunner::Instance(); backup && backup->IsRunning()) {
            backup->Wait();
            Report(QStringLiteral("login → the day's automatic copy done (in the background, first)"),
                   Format(Ms(sinceLogin)));
        }
        QElapsedTimer checking;
        checking.start();
        while (!dmDataManager->Connection().isChecked() && checking.elapsed() < 300000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(5);
        }
        if (dmDataManager->Connection().isChecked())
            Report(QStringLiteral("login → the file's pages checked (in the background, first)"),
                   Format(Ms(sinceLogin)));
        if (dmDataManager->PeriodFrom().isValid() || w.dbgOutcomings->Model()->RowCount() == 0)
            Fail(QStringLiteral("the window did not open on all time with expenses"));
        QTimer::singleShot(0, &w, [&w, runs] { MeasureWindow(w, runs); });
    };
    const int code = RunVelunor(options);
    if (code != kExitOk)
        Fail(QStringLiteral("the program ended with code %1").arg(code));
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const int runs = Option(args, QStringLiteral("runs"), QStringLiteral("7")).toInt();
    only = Option(args, QStringLiteral("only"), QString());

    if (args.contains(QStringLiteral("--measure"))) {
        TVelunorApplication app(argc, argv);
        return Measure(Option(args, QStringLiteral("measure"), QString()), std::max(1, runs));
    }

    QCoreApplication app(argc, argv);
    const Households households = Households::FromArguments(args);
    ScratchSettings settings;

    Results results;
    int code = 0;
    for (qint64 n : households.sizes) {
        std::fprintf(stderr, "== %lld operations\n", static_cast<long long>(n));
        const QString kept = Household(settings.Variables(), households.dir, n, households.seed);
        const QString work =
            kept.isEmpty() ? QString()
                           : WorkingCopy(kept, QStringLiteral("%1/window-%2.vdb").arg(households.dir).arg(n));
        if (work.isEmpty()) {
            std::fprintf(stderr, "cannot prepare the household of %lld operations in %s\n",
                         static_cast<long long>(n), households.dir.toLocal8Bit().constData());
            return 1;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELUNOR_NO_KEYCHAIN"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--measure"), work, QStringLiteral("--runs"), QString::number(runs),
                     QStringLiteral("--only"), only});
        child.waitForFinished(-1);
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (!line.startsWith(kResultTag))
                continue;
            const QList<QByteArray> parts = line.mid(int(qstrlen(kResultTag))).split('\t');
            if (parts.size() == 2)
                results.add(QString::fromUtf8(parts[0]), n, QString::fromUtf8(parts[1]));
        }
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "the measuring process for %lld operations failed\n",
                         static_cast<long long>(n));
            code = 1;
        }
        RemoveDatabase(work);
    }
    results.print(households.sizes);
    return code;
}
