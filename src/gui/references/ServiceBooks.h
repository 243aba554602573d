#pragma once

#include <QtGlobal>

class QWidget;

// The currencies book (with the exchange-rate download) and the users list, as the main window
// opens them.

void ShowCurrenciesBook(QWidget* owner);  // "Валюты..."
void ShowUsersBook(QWidget* owner);       // "Пользователи..."
