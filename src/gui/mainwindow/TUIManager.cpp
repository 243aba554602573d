/*
 * Defines the shared manager pointer, which starts null, so callers test it first.
 */
#include "gui/mainwindow/TUIManager.h"

#include "gui/mainwindow/TfrmMain.h"

TUIManager* UIManager = nullptr;

TUIManager::TUIManager(QObject* parent) : QObject(parent) {}
