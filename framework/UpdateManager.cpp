// UpdateManager.cpp: nesting of update scopes and the close of the outermost
// one.
#include "framework/UpdateManager.h"

CUpdateManager::CUpdateManager() = default;

CUpdateManager::~CUpdateManager() = default;

void CUpdateManager::OpenScope() { ++m_nNesting; }

void CUpdateManager::ProcessUpdateTasks() {
  if (m_nNesting == 0)
    return;
  if (m_nNesting > 1) {
    --m_nNesting;
    return;
  }
  // The outermost scope closes. Its count stays at 1 while it processes, so
  // that scopes opened and closed meanwhile only nest.
  m_bProcessing = true;
  m_nNesting = 0;
  m_bProcessing = false;
}

CUpdateManager &GetUpdateManager() {
  static CUpdateManager manager;
  return manager;
}

CUpdateScope::CUpdateScope() { GetUpdateManager().OpenScope(); }

CUpdateScope::~CUpdateScope() { GetUpdateManager().ProcessUpdateTasks(); }
