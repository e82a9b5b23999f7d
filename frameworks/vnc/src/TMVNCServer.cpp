#include "TMVNCServer.h"

#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "EventData.h"
#include "Logging.h"
#include "PlatformNwkPoller.h"
#include "QelDeviceMngr.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr int kBacklog = 10;
constexpr unsigned kSendTimeoutMs = 2000;
constexpr int kAcceptRetryMs = 250;

QelDeviceMngr* deviceManager() {
  QelDeviceMngr* manager = QelDeviceMngr::getInstance();
  if (!manager) QEL_ERROR("QelDeviceMngr is NULL");
  return manager;
}

void setPhoneOrientation(uint32_t orientation) {
  QEL_DEBUG("Framebuffer orientation update");
  QelDeviceMngr* manager = deviceManager();
  if (!manager) return;
  if (orientation == QEL_FB_ORIENTATION_PORTRAIT) {
    QEL_DEBUG("Framebuffer orientation is QEL_FB_ORIENTATION_PORTRAIT");
  } else if (orientation == QEL_FB_ORIENTATION_LANDSCAPE) {
    QEL_DEBUG("Framebuffer orientation is QEL_FB_ORIENTATION_LANDSCAPE");
  } else {
    QEL_ERROR("Invalid framebuffer orientation");
    return;
  }
  manager->setDeviceStatus(QEL_FEATURE_FB_ORIENTATION, orientation);
}

}  // namespace

void VNCSrvCallback::deliver(TMVNCServer& server, int evt, void* data) {
  server.onTaskEvent(evt, data);
}

void VNCControllerCallback::deliver(TMVNCServer& server, int evt, void* data) {
  switch (evt) {
    case VNC_CTRL_AUDIO_BLOCKED:
      return server.report(VNC_SRV_AUDIO_BLOCKING_NOTIFICATION, server.mUserData);
    case VNC_CTRL_AUDIO_UNBLOCKED:
      return server.report(VNC_SRV_AUDIO_UNBLOCKING_NOTIFICATION, server.mUserData);
    case VNC_CTRL_FRAMEBUFFER_BLOCKED:
      return server.report(VNC_SRV_FRAMEBUFFER_BLOCK_NOTIFICATION, data);
    case VNC_CTRL_TERMINATE_TOP_APP:
      return server.report(VNC_SRV_TERMINATE_TOP_APP_NOTIFICATION, nullptr);
    case VNC_CTRL_REGISTER_APPCNTXT_INFO:
      return server.report(VNC_SRV_REGISTER_APPCNTXT_INFO, data);
    default:
      return;
  }
}

void TMVNCServer::retryAccept() {
  post<TMVNC_SRV_ACCEPT_RETRY_EVT>("TMVNCServer::RetryTimerCallback:postMsg:Failed");
}

TMVNCServer::TMVNCServer() {
  QEL_TRACE();
  mControllerCb.setVNCServer(this);
  mSrvCb->setVNCServer(this);
  mRetryTimer.setExpiryCb(&mRetryTimerCb);
  mRetryTimer.setExpiryValueMs(kAcceptRetryMs);
}

TMVNCServer::~TMVNCServer() {
  QEL_TRACE();
  mSrvCb->resetVNCServer();
  // Both are left only by an owner that skipped deinit().
  closeSocket();
  mController.reset();
  mControllerCb.resetVNCServer();
}

int TMVNCServer::init(Callback& engineCb, void* userData) {
  QEL_TRACE();
  mEngineCb = &engineCb;
  mUserData = userData;
  if (!mPoller) mPoller = CountedRef<PlatformNwkPoller>::take();
  ScopedLock lock(mMutex);
  if (!mController) mController = std::make_unique<TMVNCController>();
  mController->setVncEnable(mVncEnable);
  return QEL_SUCCESS;
}

void TMVNCServer::deinit() {
  QEL_TRACE();
  std::unique_ptr<TMVNCController> controller;
  {
    ScopedLock noDelivery(mSrvCb->deliveries());
    closeSocket();
    ScopedLock lock(mMutex);
    controller = std::move(mController);
  }
  if (controller) controller->releaseAllClients();
  if (QelDeviceMngr* manager = deviceManager()) manager->resetOrientation();
}

void TMVNCServer::start(const PlatformSocketAddr& addr, const QelVncSrvConfig& cfg) {
  QEL_TRACE();
  QEL_INFO("Rotation: %d", cfg.fbOrientation);
  QEL_INFO("Enc Mode: %d", cfg.encMode);
  {
    ScopedLock lock(mMutex);
    mConfig = cfg;
  }
  mAddress = addr;
  post<TMVNC_SRV_START_EVT>("TMVNCServer::start:postMsg:Failed");
  setPhoneOrientation(cfg.fbOrientation);
}

void TMVNCServer::stop() {
  QEL_TRACE();
  post<TMVNC_SRV_STOP_EVT>("TMVNCServer::stop:postMsg:Failed");
}

unsigned short TMVNCServer::getServerPort() const {
  QEL_DEBUG("getServerPort(): %d", mPort.load());
  return mPort;
}

void TMVNCServer::setVncEnable(QEL_FLAG enable) {
  QEL_DEBUG("setVncEnable(): %d", enable);
  ScopedLock lock(mMutex);
  mVncEnable = enable;
  if (mController) mController->setVncEnable(enable);
}

template <eTmVncSrvTaskEvents Event>
void TMVNCServer::post(const char* failureText) {
  if (TMVNCManager::getVNCCoreTask()->postMsg<Event>(mSrvCb) != QEL_SUCCESS) {
    QEL_ERROR("%s", failureText);
  }
}

void TMVNCServer::handleEvents(int /*fd*/, void* data) {
  if (fromEventData(data) != EVT_READ) {
    QEL_WARN("Unhandled message received");
    return;
  }
  auto accepted = std::make_unique<AcceptedSocket>();
  accepted->socket = mListenSocket.accept(accepted->peer);
  if (!accepted->socket) {
    if (errno != EAGAIN && errno != ECONNABORTED) pauseAccepting();
  } else if (!admitsConnection()) {
    refuse(*accepted);
  } else if (TMVNCManager::getVNCCoreTask()->postMsg<TMVNC_SRV_SOCK_READ_EVT>(
                 mSrvCb, std::move(accepted)) != QEL_SUCCESS) {
    QEL_ERROR("TMVNCServer::handleEvents:postMsg:Failed");
  }
}

bool TMVNCServer::admitsConnection() const {
  ScopedLock lock(mMutex);
  if (!mController) return false;
  const int count = mController->getConnetedClientCount();
  QEL_INFO("handleEvents::Allow only one client connection2 %d enable %d", count, mVncEnable);
  return count < 1 && mVncEnable != QEL_FALSE;
}

void TMVNCServer::refuse(AcceptedSocket& accepted) {
  QEL_DEBUG("handleEvents::Connection Closed from %s", accepted.peer.getIP());
  if (!accepted.socket->closeSocket()) QEL_INFO("Error! Unable to closeSocket");
}

// Without descriptors or memory the head unit stays in the backlog, and the poller would report it
// again at once.
void TMVNCServer::pauseAccepting() {
  mPoller->removeEvtHandler(&mListenSocket, this);
  post<TMVNC_SRV_ACCEPT_PAUSED_EVT>("TMVNCServer::handleEvents:postMsg:Failed");
}

void TMVNCServer::onTaskEvent(int evt, void* data) {
  switch (evt) {
    case TMVNC_SRV_START_EVT:
      QEL_INFO("VNCSrvCallback::cb: TMVNC_SRV_START_EVT");
      return report(startListening() ? VNC_SRV_START_SUCCESS : VNC_SRV_START_FAILED, mUserData);
    case TMVNC_SRV_STOP_EVT:
      QEL_INFO("VNCSrvCallback::cb: TMVNC_SRV_STOP_EVT");
      return report(closeSocket() ? VNC_SRV_STOP_SUCCESS : VNC_SRV_STOP_FAILED, mUserData);
    case TMVNC_SRV_SOCK_READ_EVT:
      QEL_INFO("VNCSrvCallback::cb: TMVNC_SRV_SOCK_READ_EVT");
      return onAccepted(*static_cast<AcceptedSocket*>(data));
    case TMVNC_SRV_ACCEPT_PAUSED_EVT:
      return scheduleAcceptRetry();
    case TMVNC_SRV_ACCEPT_RETRY_EVT:
      return retryAccepting();
    default:
      QEL_ERROR("VNCSrvCallback::cb: unhandled Evt received: %d", evt);
  }
}

bool TMVNCServer::startListening() {
  if (!controller()) return false;  // deinit() has overtaken the start
  // What a failed start left open would fail this one too.
  if (!mListening) closeSocket();
  // Not blocking, because a head unit may give up between the poller's select() and the accept.
  if (!mListenSocket.openSocket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) return false;
  configureSocket();
  if (!mListenSocket.bind(PlatformSocketAddr(mAddress))) return false;

  if (const auto local = mListenSocket.getSockName()) {
    QEL_INFO("VNCSrvCallback::cb: TMVNC_SRV_START_EVT %s:%d", local->getIP(), local->getPort());
    mPort = local->getPort();
  }
  mListening = mListenSocket.listen(kBacklog) && watchSocket();
  return mListening;
}

void TMVNCServer::configureSocket() {
  const int on = 1;
  if (!mListenSocket.setOptionReuseAddr(on)) QEL_ERROR("setOptionReuseAddr failed");
  if (!mListenSocket.setSockOption(IPPROTO_TCP, TCP_NODELAY, &on, sizeof on)) {
    QEL_ERROR("TMVNCServer: setSockOption failed");
  }
  if (!mListenSocket.setSockTimeOut(SO_SNDTIMEO, kSendTimeoutMs)) {
    QEL_ERROR("TMVNCServer: setSockOption for sendtimeout failed");
  }
}

bool TMVNCServer::watchSocket() {
  return mPoller && mPoller->addEvtHandler(&mListenSocket, this) == QEL_SUCCESS;
}

// Returns whether the socket was open.
bool TMVNCServer::closeSocket() {
  if (std::exchange(mListening, false)) {
    mPoller->removeEvtHandler(&mListenSocket, this);
    if (mRetryTimer.isTimerRunning()) mRetryTimer.stopTimer();
  }
  return mListenSocket.closeSocket();
}

void TMVNCServer::onAccepted(AcceptedSocket& accepted) {
  // Two head units that arrive together both pass the check on the poller's thread.
  if (!admitsConnection()) return refuse(accepted);
  controller()->createClientConnection(std::move(accepted.socket), accepted.peer, config(),
                                       &mControllerCb);
}

void TMVNCServer::scheduleAcceptRetry() {
  if (!mListening || mRetryTimer.startTimer() == QEL_SUCCESS) return;
  // There is no timer service; a slow core task is better than a server that stays deaf.
  usleep(kAcceptRetryMs * 1000);
  retryAccepting();
}

void TMVNCServer::retryAccepting() {
  if (mListening && !watchSocket()) QEL_ERROR("TMVNCServer: the poller refused the socket");
}

TMVNCController* TMVNCServer::controller() const {
  ScopedLock lock(mMutex);
  return mController.get();
}

QelVncSrvConfig TMVNCServer::config() const {
  ScopedLock lock(mMutex);
  return mConfig;
}

void TMVNCServer::report(eVncSrvEvents code, void* data) {
  if (mEngineCb) mEngineCb->cb(code, data);
}
