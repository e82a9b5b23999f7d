#include "TMVNCController.h"

#include <utility>

#include "Logging.h"
#include "TMVNCConnection.h"
#include "TMVNCManager.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

void TMVNCController::DestroyCallback::deliver(TMVNCController& controller, int /*evt*/,
                                               void* /*data*/) {
  controller.destroyReleased();
}

TMVNCController::TMVNCController() { mDestroyCb->attach(this); }

TMVNCController::~TMVNCController() {
  QEL_TRACE();
  releaseAllClients();
  mDestroyCb->detach();
}

void TMVNCController::createClientConnection(OwnedSocket socket, const PlatformSocketAddr& peer,
                                             const QelVncSrvConfig& cfg, Callback* controllerCb) {
  QEL_TRACE();
  QEL_ASSERT_THREAD(Task::isCurrent(TMVNCManager::getVNCCoreTask()),
                    "connections are built on the core task");
  // Two connections would share the service's desktop pointer, the display and the device events.
  destroyReleased();
  mControllerCb = controllerCb;
  auto connection = std::make_unique<TMVNCConnection>(std::move(socket), peer, this, cfg);

  TMVNCConnection* listed = nullptr;
  {
    ScopedLock lock(mListMutex);
    connection->setVncEnable(mVncEnable);
    listed = mConnections.emplace_back(std::move(connection)).get();
  }
  // Once listed, a switch-off reaches it. A connection that fails to start comes back into the list
  // to release itself, and only this task destroys what the list released.
  listed->start();
}

void TMVNCController::releaseAllClients() {
  QEL_TRACE();
  // The core task may be destroying one of them.
  ScopedLock noDelivery(mDestroyCb->deliveries());
  {
    ScopedLock lock(mListMutex);
    mReleased.splice(mReleased.end(), mConnections);
  }
  destroyReleased();
}

int TMVNCController::getConnetedClientCount() const {
  ScopedLock lock(mListMutex);
  return static_cast<int>(mConnections.size());
}

void TMVNCController::setVncEnable(QEL_FLAG enable) {
  ScopedLock lock(mListMutex);
  mVncEnable = enable;
  for (const auto& connection : mConnections) connection->setVncEnable(enable);
}

void TMVNCController::handleEvents(int evt, void* data) {
  switch (evt) {
    case VNC_CONN_RELEASE_OTHERS:
      releaseIf([data](const void* connection) { return connection != data; },
                "Releasing other client sessions");
      break;
    case VNC_CONN_BYE_BYE_DONE:
    case VNC_CONN_FAILED:
      releaseIf([data](const void* connection) { return connection == data; },
                "Releasing client session as client disconnected/error");
      break;
    case VNC_CONN_AUDIO_BLOCKED:
      forward(VNC_CTRL_AUDIO_BLOCKED, nullptr);
      break;
    case VNC_CONN_AUDIO_UNBLOCKED:
      forward(VNC_CTRL_AUDIO_UNBLOCKED, nullptr);
      break;
    case VNC_CONN_FRAMEBUFFER_BLOCKED:
      forward(VNC_CTRL_FRAMEBUFFER_BLOCKED, data);
      break;
    case VNC_CONN_TERMINATE_TOP_APP:
      forward(VNC_CTRL_TERMINATE_TOP_APP, nullptr);
      break;
    case VNC_CONN_REGISTER_APPCNTXT_INFO:
      forward(VNC_CTRL_REGISTER_APPCNTXT_INFO, data);
      break;
    default:
      QEL_ERROR("TMVNCController::handleEvents: unhandled Evt: %d", evt);
  }
}

template <class Predicate>
void TMVNCController::releaseIf(Predicate matches, const char* logText) {
  ScopedLock lock(mListMutex);
  for (auto next = mConnections.begin(); next != mConnections.end();) {
    const auto connection = next++;
    if (!matches(connection->get())) continue;
    mReleased.splice(mReleased.end(), mConnections, connection);
    QEL_DEBUG("%s", logText);
    if (TMVNCManager::getVNCCoreTask()->postMsg(mDestroyCb, 0, nullptr) != QEL_SUCCESS) {
      QEL_ERROR("TMVNCController::handleEvents:postMsg:Failed");
    }
  }
}

void TMVNCController::destroyReleased() {
  Connections released;  // outlives the lock
  ScopedLock lock(mListMutex);
  released.swap(mReleased);
}

void TMVNCController::forward(eVncControllerEvents evt, void* data) {
  if (Callback* callback = mControllerCb) callback->cb(evt, data);
}
