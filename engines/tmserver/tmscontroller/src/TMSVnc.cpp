#include "TMSVnc.h"

#include <string_view>
#include <utility>

#include "CallbackProxy.h"
#include "Logging.h"
#include "QelDeviceEvtListener.h"
#include "TMEncoding.h"
#include "TMSController.h"

QEL_LOG_MODULE(QEL_MOD_ENGINE);

namespace {

constexpr TMSEventRoute kRoutes[] = {
    {VNC_SRV_START_SUCCESS, "evt: VNC_SRV_START_SUCCESS", TMSC_EVT_SELF_VNC_START_DONE},
    {VNC_SRV_START_FAILED, "evt: VNC_SRV_START_FAILED", TMSC_EVT_SELF_VNC_START_FAILED},
    {VNC_SRV_STOP_SUCCESS, "evt: VNC_SRV_STOP_SUCCESS", TMSC_EVT_SELF_VNC_STOP_DONE},
    {VNC_SRV_STOP_FAILED, "evt: VNC_SRV_STOP_FAILED", TMSC_EVT_SELF_VNC_STOP_FAILED},
    {VNC_SRV_AUDIO_BLOCKING_NOTIFICATION, "evt: VNC_SRV_AUDIO_BLOCKING_NOTIFICATION",
     TMSC_EVT_SELF_VNC_AUDIO_BLOCKING_NOTIFICATION},
    {VNC_SRV_AUDIO_UNBLOCKING_NOTIFICATION, "evt: TMSC_EVT_SELF_VNC_AUDIO_UNBLOCKING_NOTIFICATION",
     TMSC_EVT_SELF_VNC_AUDIO_UNBLOCKING_NOTIFICATION},
    {VNC_SRV_FRAMEBUFFER_BLOCK_NOTIFICATION, "evt: VNC_SRV_FRAMEBUFFER_BLOCK_NOTIFICATION",
     TMSC_EVT_SELF_VNC_FRAMEBUFFER_BLOCK_NOTIFICATION},
    {VNC_SRV_TERMINATE_TOP_APP_NOTIFICATION, "evt: VNC_SRV_TERMINATE_TOP_APP_NOTIFICATION",
     TMSC_EVT_SELF_VNC_TERMINATE_TOP_APP_NOTIFICATION},
    {VNC_SRV_REGISTER_APPCNTXT_INFO, "evt: VNC_SRV_REGISTER_APPCNTXT_INFO",
     TMSC_EVT_SELF_VNC_REGISTER_APPCNTXT_INFO},
};

constexpr struct {
  std::string_view name;
  TMEncoding::eEncMode mode;
  const char* logText;
} kEncodingModes[] = {
    {"Strict", TMEncoding::ENC_MODE_STRICT, "Use StrictMode encoding"},
    {"Partial", TMEncoding::ENC_MODE_PARTIAL, "Partial encoding"},
    {"None", TMEncoding::ENC_MODE_NONE, "Raw encoding"},
};

// A head unit can raise notifications far faster than a host takes them.
constexpr int kMaxQueuedNotifications = 64;

bool isNotification(int controllerEvent) {
  return controllerEvent >= TMSC_EVT_SELF_VNC_AUDIO_BLOCKING_NOTIFICATION &&
         controllerEvent <= TMSC_EVT_SELF_VNC_REGISTER_APPCNTXT_INFO;
}

}  // namespace

// Stands in for a desktop towards the host, which hears of the desktop's end only through a queue.
class TMSVnc::HostListener final : public Listener, public CallbackProxy<Listener> {
 public:
  HostListener() : CallbackProxy<Listener>(lock_order::kHostListener) {}
  void handleEvents(int eventId, void* data) override { cb(eventId, data); }

 private:
  void deliver(Listener& desktop, int evt, void* data) override { desktop.handleEvents(evt, data); }
};

TMSVnc::TMSVnc() : mConfig{QEL_FB_ORIENTATION_PORTRAIT, TMEncoding::ENC_MODE_NONE} {}

TMSVnc::~TMSVnc() { destroy(); }

// A manager whose tasks did not start is not kept.
bool TMSVnc::startTasks() {
  if (manager()) return true;
  CountedRef<TMVNCManager> taken = CountedRef<TMVNCManager>::take();
  ScopedLock lock(mMutex);
  mVNCMngr = std::move(taken);
  return mVNCMngr.get() != nullptr;
}

void TMSVnc::init() {
  QEL_TRACE();
  // The library serves no head unit before a start, which fails where the tasks still do not start.
  static_cast<void>(startTasks());
  TMSController::postMsg(TMSC_EVT_SELF_VNC_INIT_DONE);
}

void TMSVnc::start(const char* ip, unsigned short port) {
  QEL_TRACE();
  if (!startTasks()) {
    QEL_ERROR("startVNCServer : (mVNCMngr == NULL)");
    TMSController::postMsg(TMSC_EVT_SELF_VNC_START_FAILED);
    return;
  }
  deinitAndDestroyVNCServer();
  VNCServerHandle handle = createVNCServer();
  if (!handle || !initVNCServer(handle)) {
    TMSController::postMsg(TMSC_EVT_SELF_VNC_START_FAILED);
  } else if (manager()->startVNCServer(handle, {ip, port}, config()) != QEL_SUCCESS) {
    QEL_ERROR("startVNCServer : startVNCServer FAILED");
  }
}

VNCServerHandle TMSVnc::createVNCServer() {
  QEL_TRACE();
  VNCServerHandle handle = nullptr;
  if (manager()->createVNCServer(&handle) != QEL_SUCCESS) {
    QEL_ERROR("startVNCServer : createVNCServer FAILED");
    return nullptr;
  }
  ScopedLock lock(mMutex);
  mHandle = handle;
  return handle;
}

bool TMSVnc::initVNCServer(VNCServerHandle handle) {
  QEL_TRACE();
  if (manager()->initVNCServer(handle, *this, nullptr) == QEL_SUCCESS) return true;
  QEL_ERROR("startVNCServer :  initVNCServer FAILED");
  return false;
}

TMVNCManager* TMSVnc::manager() const {
  ScopedLock lock(mMutex);
  return mVNCMngr.get();
}

QelVncSrvConfig TMSVnc::config() const {
  ScopedLock lock(mMutex);
  return mConfig;
}

void TMSVnc::stop() {
  QEL_TRACE();
  ScopedLock lock(mMutex);
  if (!mVNCMngr) {
    QEL_ERROR("stopVNCServer : (mVNCMngr == NULL)");
  } else if (mVNCMngr->stopVNCServer(mHandle) != QEL_SUCCESS) {
    QEL_ERROR("stopVNCServer : stopVNCServer FAILED");
  }
}

void TMSVnc::deinit() {
  QEL_TRACE();
  deinitAndDestroyVNCServer();
  destroy();
  TMSController::postMsg(TMSC_EVT_SELF_VNC_DEINIT_DONE);
}

void TMSVnc::deinitAndDestroyVNCServer() {
  VNCServerHandle handle;
  {
    ScopedLock lock(mMutex);
    handle = std::exchange(mHandle, nullptr);
    mListening = false;
  }
  if (!manager()) {
    QEL_ERROR("deinitAndDestroyVNCServer : (mVNCMngr == NULL)");
    return;
  }
  if (!handle) return;
  if (manager()->deinitVNCServer(handle) != QEL_SUCCESS) {
    QEL_ERROR("deinitAndDestroyVNCServer : deinitVNCServer FAILED");
  }
  if (manager()->destroyVNCServer(handle) != QEL_SUCCESS) {
    QEL_ERROR("deinitAndDestroyVNCServer : destroyVNCServer FAILED");
  }
}

void TMSVnc::destroy() {
  // Released with no lock held: the last release waits for the VNC tasks, which may take it.
  CountedRef<TMVNCManager> released;
  ScopedLock lock(mMutex);
  released = std::move(mVNCMngr);
}

unsigned short TMSVnc::getServerPort() const {
  ScopedLock lock(mMutex);
  if (!mVNCMngr) {
    QEL_ERROR("getServerPort : (mVNCMngr == NULL)");
    return 0;
  }
  const unsigned short port = mListening ? mVNCMngr->getServerPort(mHandle) : 0;
  QEL_INFO("getServerPort:%d", port);
  return port;
}

void TMSVnc::setVncEnable(QEL_FLAG enable) {
  QEL_INFO("setVncEnable:%d", enable);
  ScopedLock lock(mMutex);
  if (!mVNCMngr) {
    QEL_ERROR("setVncEnable : (mVNCMngr == NULL)");
    return;
  }
  mVNCMngr->setVncEnable(mHandle, enable);
}

int TMSVnc::setParam(eVncConfigParams param, const char* value) {
  ScopedLock lock(mMutex);
  switch (param) {
    case VNC_PARAM_FB_ORIENTATION:
      mConfig.fbOrientation = std::string_view(value) == "Landscape" ? QEL_FB_ORIENTATION_LANDSCAPE
                                                                     : QEL_FB_ORIENTATION_PORTRAIT;
      return QEL_SUCCESS;
    case VNC_PARAM_ENCODING_MODE:
      for (const auto& entry : kEncodingModes) {
        if (entry.name != value) continue;
        QEL_INFO("%s", entry.logText);
        mConfig.encMode = entry.mode;
        return QEL_SUCCESS;
      }
      QEL_INFO("unhandled set encoding");
      return QEL_FAILURE;
  }
  QEL_ERROR("unhandled VNC Param");
  return QEL_FAILURE;
}

int TMSVnc::cb(int evt, void* data) {
  for (const TMSEventRoute& route : kRoutes) {
    if (route.code != evt) continue;
    QEL_INFO("%s", route.logText);
    if (isNotification(route.event)) {
      notifyController({route.event, controllerDataFor(evt, data)});
    } else {
      ScopedLock lock(mMutex);
      mListening = evt == VNC_SRV_START_SUCCESS;
      TMSController::postMsg(route.event);
    }
    return QEL_SUCCESS;
  }
  QEL_ERROR("message received");
  return QEL_FAILURE;
}

void TMSVnc::notifyController(const Notification& notification) {
  ScopedLock lock(mMutex);
  mHeldBack.remove(notification);
  mHeldBack.push_back(notification);
  // The host hears of every desktop's end, and before it hears that deinit is done.
  postHeldBack(notification == Notification{TMSC_EVT_SELF_VNC_REGISTER_APPCNTXT_INFO, nullptr});
}

void TMSVnc::onEventTaken(int evt) {
  if (!isNotification(evt)) return;
  ScopedLock lock(mMutex);
  --mQueuedNotifications;
  postHeldBack(/*all=*/false);
}

void TMSVnc::postHeldBack(bool all) {
  while (!mHeldBack.empty() && (all || mQueuedNotifications < kMaxQueuedNotifications)) {
    TMSController::postMsg(mHeldBack.front().first, mHeldBack.front().second);
    mHeldBack.pop_front();
    ++mQueuedNotifications;
  }
}

void* TMSVnc::controllerDataFor(int evt, void* data) {
  if (evt == VNC_SRV_FRAMEBUFFER_BLOCK_NOTIFICATION) return data;
  if (evt != VNC_SRV_REGISTER_APPCNTXT_INFO) return nullptr;
  if (data) return offerListener(static_cast<Listener*>(data));
  withdrawListener();
  return nullptr;
}

// One desktop may be offered many times, and is withdrawn before the next is offered.
Listener* TMSVnc::offerListener(Listener* desktop) {
  auto listener = std::make_unique<HostListener>();
  listener->attach(desktop);
  ScopedLock lock(mMutex);
  if (!mOfferedListener) mOfferedListener = std::move(listener);
  return mOfferedListener.get();
}

void TMSVnc::withdrawListener() {
  HostListener* listener;
  {
    ScopedLock lock(mMutex);
    listener = mOfferedListener.get();
    mWithdrawnListeners.push_back(std::move(mOfferedListener));
  }
  // Waits for a call that the host has in progress.
  if (listener) listener->detach();
}

void TMSVnc::forgetWithdrawnListener() {
  ScopedLock lock(mMutex);
  if (!mWithdrawnListeners.empty()) mWithdrawnListeners.pop_front();
}
