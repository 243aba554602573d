#include "TUIManager.h"

#include "TfrmMain.h"

TUIManager* UIManager = nullptr;

TUIManager::TUIManager(QObject* parent) : QObject(parent) {}

void TUIManager::WorkDateChanged() {
    if (m_mainForm)
        m_mainForm->ShowWorkDate();
}
