#include "TMVNCManager.h"

#include "Logging.h"
#include "TMVNCServer.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

template <class Operation>
int withServer(VNCServerHandle handle, const char* complaint, Operation operation) {
  if (!handle) {
    QEL_ERROR("%s", complaint);
    return QEL_FAILURE;
  }
  operation(static_cast<TMVNCServer*>(handle));
  return QEL_SUCCESS;
}

}  // namespace

std::atomic<Task*> TMVNCManager::m_pVNCCoreTask = nullptr;
std::atomic<Task*> TMVNCManager::m_pVNCFBTask = nullptr;

TMVNCManager* TMVNCManager::Counting::create() {
  auto* manager = new TMVNCManager;
  if (getVNCCoreTask()->start() == QEL_SUCCESS && getVNCFBTask()->start() == QEL_SUCCESS) {
    return manager;
  }
  QEL_ERROR("TMVNCManager::createInstance: the VNC tasks did not start");
  delete manager;
  return nullptr;
}

void TMVNCManager::Counting::acquiring(int count) {
  QEL_INFO("TMVNCManager::createInstance: i32_refCnt %d", count);
}

void TMVNCManager::Counting::releasing(int count) {
  QEL_INFO("TMVNCManager::releaseInstance: i32_refCnt %d", count);
}

TMVNCManager* TMVNCManager::createInstance() { return Instance::acquire(); }

TMVNCManager* TMVNCManager::getInstance() { return Instance::get(); }

void TMVNCManager::releaseInstance() { Instance::release(); }

Task* TMVNCManager::getVNCCoreTask() { return m_pVNCCoreTask; }

bool TMVNCManager::isForCoreTask() {
  if (const Task* core = getVNCCoreTask()) return core->isCurrent();
  return CoreTaskStandIn::namesThisThread();
}

Task* TMVNCManager::getVNCFBTask() { return m_pVNCFBTask; }

TMVNCManager::TMVNCManager() {
  QEL_TRACE();
  m_pVNCCoreTask = new Task("VNCManager");
  m_pVNCFBTask = new Task("VNCFBTask");
}

TMVNCManager::~TMVNCManager() {
  QEL_TRACE();
  // Each task may post to the other while it drains, so both stop before either goes.
  getVNCCoreTask()->stop();
  getVNCFBTask()->stop();
  delete m_pVNCCoreTask.exchange(nullptr);
  delete m_pVNCFBTask.exchange(nullptr);
}

int TMVNCManager::createVNCServer(VNCServerHandle* handle) {
  QEL_TRACE();
  if (!handle) {
    QEL_ERROR("TMVNCManager::createVNCServer:Invalid Input arguments");
    return QEL_FAILURE;
  }
  *handle = new TMVNCServer;
  return QEL_SUCCESS;
}

int TMVNCManager::initVNCServer(VNCServerHandle handle, Callback& engineCb, void* userData) {
  QEL_TRACE();
  return withServer(handle, "TMVNCManager::initVNCServer:Invalid Input arguments",
                    [&](TMVNCServer* server) { server->init(engineCb, userData); });
}

int TMVNCManager::startVNCServer(VNCServerHandle handle, const PlatformSocketAddr& addr,
                                 const QelVncSrvConfig& cfg) {
  QEL_TRACE();
  return withServer(handle, "TMVNCManager::startVNCServer:Invalid Input arguments",
                    [&](TMVNCServer* server) { server->start(addr, cfg); });
}

int TMVNCManager::stopVNCServer(VNCServerHandle handle) {
  QEL_TRACE();
  return withServer(handle, "TMVNCManager::stopVNCServer:Invalid Input arguments",
                    [](TMVNCServer* server) { server->stop(); });
}

int TMVNCManager::deinitVNCServer(VNCServerHandle handle) {
  QEL_TRACE();
  return withServer(handle, "TMVNCManager::deinitVNCServer:Invalid Input arguments",
                    [](TMVNCServer* server) { server->deinit(); });
}

int TMVNCManager::destroyVNCServer(VNCServerHandle handle) {
  QEL_TRACE();
  return withServer(handle, "TMVNCManager::destroyVNCServer:Invalid Input arguments",
                    [](TMVNCServer* server) { delete server; });
}

unsigned short TMVNCManager::getServerPort(VNCServerHandle handle) {
  return handle ? static_cast<TMVNCServer*>(handle)->getServerPort() : 0;
}

void TMVNCManager::setVncEnable(VNCServerHandle handle, QEL_FLAG enable) {
  if (handle) static_cast<TMVNCServer*>(handle)->setVncEnable(enable);
}
