#include "TMVNCManager.h"

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

std::atomic<TMVNCManager*> TMVNCManager::m_pVNCManager = nullptr;
int TMVNCManager::i32_refCnt = 0;
std::atomic<Task*> TMVNCManager::m_pVNCCoreTask = nullptr;
std::atomic<Task*> TMVNCManager::m_pVNCFBTask = nullptr;

TMVNCManager* TMVNCManager::createInstance() {
  QEL_INFO("TMVNCManager::createInstance: i32_refCnt %d", i32_refCnt);
  ++i32_refCnt;
  if (!m_pVNCManager) m_pVNCManager = new TMVNCManager;
  return m_pVNCManager;
}

TMVNCManager* TMVNCManager::getInstance() { return m_pVNCManager; }

void TMVNCManager::releaseInstance() {
  QEL_INFO("TMVNCManager::releaseInstance: i32_refCnt %d", i32_refCnt);
  if (--i32_refCnt != 0) return;
  delete m_pVNCManager.load();
  m_pVNCManager = nullptr;
}

Task* TMVNCManager::getVNCCoreTask() { return m_pVNCCoreTask; }

Task* TMVNCManager::getVNCFBTask() { return m_pVNCFBTask; }

TMVNCManager::TMVNCManager() {
  QEL_TRACE();
  m_pVNCCoreTask = new Task("VNCManager");
  m_pVNCFBTask = new Task("VNCFBTask");
  getVNCCoreTask()->start();
  getVNCFBTask()->start();
}

TMVNCManager::~TMVNCManager() {
  QEL_TRACE();
  // Each task may post to the other while it drains, so both stop before either goes.
  getVNCCoreTask()->stop();
  getVNCFBTask()->stop();
  delete m_pVNCCoreTask.exchange(nullptr);
  delete m_pVNCFBTask.exchange(nullptr);
}
