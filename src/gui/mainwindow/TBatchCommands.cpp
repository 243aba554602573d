#include "gui/mainwindow/TBatchCommands.h"

#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/operations/TBatchService.h"
#include "gui/mainwindow/TfrmSetAccount.h"
#include "gui/mainwindow/TfrmSetDate.h"
#include "gui/operations/OperationDialogs.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TfrmProcessIndicator.h"

#include <QPointer>
#include <QWidget>

namespace {

TOperationKind KindOf(bool incomings) {
    return incomings ? TOperationKind::Incoming : TOperationKind::Outcoming;
}

// A command runs only while a database is open and the user has its right; the main
// window disables it otherwise, and a disabled command does nothing.
bool Allowed(TListCommand command) {
    return dmDataManager && dmDataManager->IsOpen() && ListCommandAllowed(command, dmDataManager->Session());
}

bool ReadOnlyUnless(TListCommand command) {
    return !ListCommandAllowed(command, dmDataManager->Session());
}

// The dialog that opens a row, and the ID it opens it by; nothing for a leg of another kind.
struct Target {
    TOperationDialogKind kind;
    qint64 id;
};
std::optional<Target> TargetOf(bool incomings, const TOperationRowRef& row) {
    switch (ClassifyRow(row.transferId, row.articleUid)) {
        case TRowKind::Plain:
            return Target{incomings ? TOperationDialogKind::Incoming : TOperationDialogKind::Outcoming,
                          row.id};
        case TRowKind::ExchangeLeg:
            return Target{TOperationDialogKind::CurrencyExchange, row.transferId.toLongLong()};
        case TRowKind::TransferLeg:
            return Target{TOperationDialogKind::Transfer, row.transferId.toLongLong()};
        case TRowKind::OtherLeg:
            break;
    }
    return std::nullopt;
}

QList<qint64> IdsOf(const QList<TOperationRowRef>& rows) {
    QList<qint64> ids;
    for (const TOperationRowRef& row : rows)
        if (row.id >= 0)
            ids.append(row.id);
    return TBatchService::Distinct(ids);
}

// Keeps the list from redrawing while a batch changes its rows; redrawing resumes when the
// batch ends, however it ends.
class TRedrawPause {
public:
    explicit TRedrawPause(QWidget* list) : m_list(list) {
        if (m_list) {
            m_wasEnabled = m_list->updatesEnabled();
            m_list->setUpdatesEnabled(false);
        }
    }
    ~TRedrawPause() {
        if (m_list)
            m_list->setUpdatesEnabled(m_wasEnabled);
    }
    TRedrawPause(const TRedrawPause&) = delete;
    TRedrawPause& operator=(const TRedrawPause&) = delete;

private:
    QPointer<QWidget> m_list;
    bool m_wasEnabled = true;
};

// The progress window for the length of a batch: shown with the bar at 0, hidden at the
// end, however the batch ends.
class TProgress {
public:
    TProgress(int steps, const QString& message) : m_window(frmProcessIndicator) {
        if (!m_window)
            return;
        m_window->SetMaxSteps(steps);
        m_window->SetStep(1);
        m_window->SetMessage(message);
        m_window->show();
    }
    ~TProgress() {
        if (m_window)
            m_window->hide();
    }
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;
    void Step() {
        if (m_window)
            m_window->StepIt();
    }

private:
    QPointer<TfrmProcessIndicator> m_window;
};

// Runs one batch of the service. The batch pauses the redrawing and shows the progress
// window inside the function it is given, so that both have ended when a failure is
// reported here (after the service has recounted the totals and re-read the lists).
bool RunBatch(const std::function<TBatchResult()>& batch, TBatchResult* outcome = nullptr) {
    try {
        const TBatchResult result = batch();
        if (result.missing > 0)
            TMessageBox::Warning(
                QStringLiteral(
                    "Записей, которых уже нет в базе данных (их удалили из другой копии программы): "
                    "%1. Они пропущены; список обновлен.")
                    .arg(result.missing),
                QStringLiteral("Предупреждение"));
        if (outcome)
            *outcome = result;
        return result.Any();
    } catch (const TBatchFailed& failure) {
        ReportError(failure.Message(), failure.Cause());
        return true;  // rows before the failure may have changed: the lists were re-read
    }
}

}  // namespace

bool TBatchCommands::New(QWidget* owner, bool incomings) {
    if (!Allowed(TListCommand::New))
        return false;
    return OpenOperationDialog(incomings ? TOperationDialogKind::Incoming : TOperationDialogKind::Outcoming,
                               owner, -1, -1, ReadOnlyUnless(TListCommand::New));
}

bool TBatchCommands::Edit(QWidget* owner, bool incomings, const TOperationRowRef* current) {
    if (!Allowed(TListCommand::Edit))
        return false;
    if (!current || current->id < 0) {
        // An empty list: a new row.
        return OpenOperationDialog(
            incomings ? TOperationDialogKind::Incoming : TOperationDialogKind::Outcoming, owner, -1, -1,
            ReadOnlyUnless(TListCommand::New));
    }
    const std::optional<Target> target = TargetOf(incomings, *current);
    if (!target)
        return false;
    return OpenOperationDialog(target->kind, owner, target->id, -1, ReadOnlyUnless(TListCommand::Edit));
}

bool TBatchCommands::Repeat(QWidget* owner, bool incomings, const TOperationRowRef* current) {
    if (!Allowed(TListCommand::Repeat) || !current || current->id < 0)
        return false;
    const std::optional<Target> target = TargetOf(incomings, *current);
    if (!target)
        return false;
    return OpenOperationDialog(target->kind, owner, -1, target->id, false);
}

bool TBatchCommands::RepeatSelected(QWidget* owner, bool incomings, const QList<TOperationRowRef>& selected) {
    const QList<qint64> ids = IdsOf(selected);
    if (!Allowed(TListCommand::RepeatSelected) || ids.isEmpty())
        return false;
    return RunBatch([&] {
        TProgress progress(int(ids.size()) + 1, incomings
                                                    ? QStringLiteral("Копирование записей доходов...")
                                                    : QStringLiteral("Копирование записей расходов..."));
        TRedrawPause pause(owner);
        const TBatchResult result =
            TBatchService(*dmDataManager).RepeatRows(KindOf(incomings), ids, [&] { progress.Step(); });
        progress.Step();
        return result;
    });
}

bool TBatchCommands::Delete(QWidget* owner, bool incomings, const QList<TOperationRowRef>& selected) {
    const QList<qint64> ids = IdsOf(selected);
    if (!Allowed(TListCommand::Delete) || ids.isEmpty())
        return false;
    // Each row is asked about on its own; with several rows the user may also say yes to
    // all of them at once or stop.
    const bool several = ids.size() > 1;
    bool yesToAll = false;
    const TBatchResult result =
        TBatchService(*dmDataManager)
            .DeleteRows(
                KindOf(incomings), ids,
                [&](const QString& question) {
                    if (yesToAll)
                        return TDeleteAnswer::Remove;
                    const TMessageBox::Button answer =
                        TMessageBox::Show(question, QStringLiteral("Подтверждение"), QMessageBox::Question,
                                          several ? QMessageBox::Yes | QMessageBox::YesToAll |
                                                        QMessageBox::No | QMessageBox::Cancel
                                                  : QMessageBox::Yes | QMessageBox::No,
                                          QMessageBox::Yes, owner);
                    if (answer == QMessageBox::Cancel)
                        return TDeleteAnswer::Stop;
                    if (answer == QMessageBox::No)
                        return TDeleteAnswer::Keep;
                    yesToAll = answer == QMessageBox::YesToAll;
                    return TDeleteAnswer::Remove;
                },
                [&](qint64) {
                    TMessageBox::Error(
                        QStringLiteral("Запись не удалена: ее изменили или удалили из другой копии "
                                       "программы, или часть операции не видна в списке. Обновите "
                                       "список и попробуйте еще раз."),
                        owner);
                });
    return result.Any();
}

bool TBatchCommands::SetDate(QWidget* owner, bool incomings, const QList<TOperationRowRef>& selected) {
    const QList<qint64> ids = IdsOf(selected);
    if (!Allowed(TListCommand::SetDate) || ids.isEmpty())
        return false;
    const std::optional<QDate> date = TfrmSetDate::Ask(owner);
    if (!date)
        return false;
    return RunBatch([&] {
        TRedrawPause pause(owner);
        return TBatchService(*dmDataManager).SetDate(KindOf(incomings), ids, *date);
    });
}

bool TBatchCommands::SetAccount(QWidget* owner, bool incomings, const QList<TOperationRowRef>& selected) {
    const QList<qint64> ids = IdsOf(selected);
    if (!Allowed(TListCommand::SetAccount) || ids.isEmpty())
        return false;
    const std::optional<TfrmSetAccount::Choice> account =
        TfrmSetAccount::Ask(dmDataManager->Connection(), owner);
    if (!account)
        return false;
    TBatchResult result;
    const bool changed = RunBatch(
        [&] {
            TRedrawPause pause(owner);
            return TBatchService(*dmDataManager).SetAccount(KindOf(incomings), ids, account->id);
        },
        &result);
    if (result.skipped > 0)
        TMessageBox::Warning(TBatchService::TransferCurrencyMessage(result.skipped, account->title),
                             QStringLiteral("Предупреждение"), owner);
    return changed;
}
