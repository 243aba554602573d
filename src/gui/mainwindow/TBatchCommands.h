#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QWidget;

// One row of the incomes or expenses list as the list commands see it.
struct TOperationRowRef {
    qint64 id = -1;
    QVariant transferId;  // null for a plain row
    QString articleUid;   // the category's UID
};

// The commands of the incomes and expenses lists: new, edit, repeat, repeat the selection,
// delete, change date, change account. incomings chooses the list. current is the list's
// current row (none when the list is empty); selected are the selected rows in list order.
// Each returns true when it changed the database (the caller then re-reads the lists).
class TBatchCommands {
public:
    static bool New(QWidget* owner, bool incomings);
    static bool Edit(QWidget* owner, bool incomings, const TOperationRowRef* current);
    static bool Repeat(QWidget* owner, bool incomings, const TOperationRowRef* current);
    static bool RepeatSelected(QWidget* owner, bool incomings, const QList<TOperationRowRef>& selected);
    static bool Delete(QWidget* owner, bool incomings, const QList<TOperationRowRef>& selected);
    static bool SetDate(QWidget* owner, bool incomings, const QList<TOperationRowRef>& selected);
    static bool SetAccount(QWidget* owner, bool incomings, const QList<TOperationRowRef>& selected);
};
