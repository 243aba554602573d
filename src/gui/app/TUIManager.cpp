/*
 * Defines the global UIManager pointer, null until assigned, and a plain constructor.
 */
#include "TUIManager.h"

#include "TfrmMain.h"

TUIManager* UIManager = nullptr;

TUIManager::TUIManager(QObject* parent) : QObject(parent) {}
