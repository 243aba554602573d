#pragma once

#include <QtGlobal>

class QWidget;

// The income and expense templates books, as the main window opens them.

// The income (incoming true) or expense templates book: "Доходы..." / "Расходы...".
void ShowTemplatesBook(QWidget* owner, bool incoming);
// "Из справочника...": the templates book in selection mode; the chosen template opens a new
// income/expense dialog pre-filled from it. True when an operation was stored.
bool AddOperationFromTemplate(QWidget* owner, bool incoming);
// "Добавить в справочник": stores the income/expense operationId as a template.
bool AddOperationToTemplates(QWidget* owner, bool incoming, qint64 operationId);
