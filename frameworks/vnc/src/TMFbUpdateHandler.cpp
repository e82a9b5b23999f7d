#include "TMFbUpdateHandler.h"

#include <chrono>
#include <thread>
#include <utility>

#include "EventData.h"
#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr int FB_UPDATE_INCREMENTAL = 0;
constexpr std::chrono::milliseconds kFrameTime{16};

RectInfo rectOf(const RfbFbUpdateReq& request) {
  return {request.ui16_xPos, request.ui16_yPos, request.ui16_width, request.ui16_height};
}

// One request whose answer also answers both.
RfbFbUpdateReq merged(const RfbFbUpdateReq& a, const RfbFbUpdateReq& b) {
  const RectInfo rect = boundingBox(rectOf(a), rectOf(b));
  return {a.ui8_incremental && b.ui8_incremental, rect.ui16_xPos, rect.ui16_yPos, rect.ui16_width,
          rect.ui16_height};
}

}  // namespace

void TMFbUpdateCallback::deliver(TMFbUpdateHandler& handler, int evt, void* data) {
  if (evt == RFB_FRMBUFF_UPDATE_REQUEST) {
    QEL_INFO("TMFbUpdateCallback::cb2: RFB_FRMBUFF_UPDATE_REQUEST");
    handler.handleEvents(evt, data);
    handler.onPostedRequestServed();
  } else if (evt == FB_UPDATE_INCREMENTAL) {
    QEL_INFO("TMFbUpdateCallback::cb: FB_UPDATE_INCREMENTAL");
    handler.handleEvents(evt, nullptr);
  }
}

TMFbUpdateHandler::TMFbUpdateHandler(TMEncoding& encoding, TMFbRotation& /*rotation*/,
                                     TMPixelConversion& conversion, QelDisplayInterface& display)
    : PlatformThread("DISPLAY_REFRESH"),
      mEncoding(encoding),
      m_pDisplay(&display),
      mSender(encoding, conversion, display, *this) {
  mFbUpdateCb->setFbUpdateHandler(this);
  mWakeMutex.condInit();
}

TMFbUpdateHandler::~TMFbUpdateHandler() { stop(); }

bool TMFbUpdateHandler::start() {
  if (createThread(*this) == QEL_SUCCESS) return true;
  QEL_ERROR("TMFbUpdateHandler: DISPLAY_REFRESH did not start");
  return false;
}

void TMFbUpdateHandler::stop() {
  // First, so that nothing starts anew while this waits for what is in progress.
  f_stopThread = true;
  wakeRefreshThread();
  mFbUpdateCb->resetFbUpdateHandler();
  if (isJoinable() && joinThread(nullptr) != QEL_SUCCESS) {
    QEL_ERROR("~TMFbUpdateHandler::joinThread failure");
  }
  ScopedLock lock(mBufferMutex, mRequestMutex);
  mSender.releaseBuffers();
}

void TMFbUpdateHandler::resetDisplayInterface() {
  ScopedLock lock(mBufferMutex, mRequestMutex);
  m_pDisplay = nullptr;
}

int TMFbUpdateHandler::postRequest(Task& task, const RfbFbUpdateReq& request) {
  ScopedLock lock(mQueueMutex);
  m_pTask = &task;
  if (mPostedRequests < kMaxPostedRequests) return post(request);
  mPendingReq = mPendingReq ? merged(*mPendingReq, request) : request;
  return QEL_SUCCESS;
}

int TMFbUpdateHandler::post(const RfbFbUpdateReq& request) {
  const int result = m_pTask->postMsg<RFB_FRMBUFF_UPDATE_REQUEST>(
      mFbUpdateCb, std::make_unique<RfbFbUpdateReq>(request));
  if (result == QEL_SUCCESS) ++mPostedRequests;
  return result;
}

void TMFbUpdateHandler::onPostedRequestServed() {
  ScopedLock lock(mQueueMutex);
  --mPostedRequests;
  if (const auto pending = std::exchange(mPendingReq, std::nullopt)) post(*pending);
}

void TMFbUpdateHandler::handleEvents(int evt, void* data) {
  if (evt == RFB_FRMBUFF_UPDATE_REQUEST) {
    QEL_INFO("handleEvents: RFB_FRMBUFF_UPDATE_REQUEST");
    if (data) handleRequest(*static_cast<const RfbFbUpdateReq*>(data));
  } else if (evt == FB_SCREEN_CHANGED) {
    showScreen(fromEventData(data));
  }
}

void TMFbUpdateHandler::showScreen(intptr_t screen) {
  QelDisplayInterface* display = m_pDisplay;
  if (!display) return;
  if (screen >= FB_SCREEN_INSTALLING_OFF && screen <= FB_SCREEN_SETUP_WIZARD) {
    display->setInstallingDisplay(static_cast<int>(screen));
  } else if (screen == FB_SCREEN_LOCKED || screen == FB_SCREEN_UNLOCKED) {
    display->setLockedDisplay(screen == FB_SCREEN_LOCKED);
  }
}

void TMFbUpdateHandler::handleRequest(const RfbFbUpdateReq& record) {
  ScopedLock lock(mBufferMutex, mRequestMutex);
  if (!canUpdate()) return;
  if (mDispRectIsStale.exchange(false)) mSender.renewDispRect(m_pDisplay);

  Request request{rectOf(record), !record.ui8_incremental || mEncoding.getContextFlag()};
  if (mEncoding.getDesktopEncAdded()) {
    QEL_INFO("force next update  to be non-incremental after  pseudo  desktop");
    mEncoding.setDesktopEncAdded(false);
    request.full = true;
  }
  if (!fitToDisplay(request)) return;
  if (!request.full) return handOff(request.rect);

  QEL_INFO("handleEvents: Non Incremental Update");
  if (mOutstanding && mOutstanding->full) {
    request.rect = boundingBox(mOutstanding->rect, request.rect);
  }
  mOutstanding = request;
  serveOutstanding();
  if (mOutstanding) wakeRefreshThread();
}

// A request that a DesktopSize rectangle will answer is served at once, whatever it names.
bool TMFbUpdateHandler::fitToDisplay(Request& request) {
  const RectInfo& display = mSender.dispRect();
  if (mEncoding.getPseudoDesktopFlag()) {
    QEL_INFO("ONLy oreintation switch no need to clip");
    request.full = true;
    return true;
  }
  if (request.rect.left() > display.right() || request.rect.top() > display.bottom()) {
    QEL_ERROR("handleEvents: Invalid display co-ordinates");
    return false;
  }
  const bool tooLarge = request.rect.ui16_width > display.ui16_width ||
                        request.rect.ui16_height > display.ui16_height;
  if (tooLarge && mEncoding.isEncodingSupported(PSEUDO_ENC_TYPE_DESKTOPSIZE)) {
    QEL_ERROR("FB request  outside server send actual server size to client");
    mEncoding.requestDesktopSize();
    request.full = true;
  }
  request.rect = intersection(request.rect, display);
  return true;
}

void TMFbUpdateHandler::signalIncrUpdate(const RectInfo& rect) {
  ScopedLock lock(mBufferMutex, mRequestMutex);
  handOff(rect);
}

void TMFbUpdateHandler::handOff(const RectInfo& rect) {
  if (rect.empty()) return;
  const bool awaited = mIsSeningFB.exchange(true);
  if (mOutstanding && (awaited || mOutstanding->full)) {
    // One update answers both, so it has to watch both areas.
    QEL_INFO("handleEvents: Send is pending");
    mOutstanding->rect = boundingBox(mOutstanding->rect, rect);
    return;
  }
  QEL_INFO("handleEvents: sending conditional signal");
  mOutstanding = Request{rect, false};
  wakeRefreshThread();
}

bool TMFbUpdateHandler::canUpdate() const { return !f_stopThread; }

void TMFbUpdateHandler::hold(FbHold reason) {
  ScopedLock lock(mBufferMutex, mRequestMutex);
  mHolds |= static_cast<uint8_t>(reason);
}

// The refresh thread serves what has waited, or finds nothing to do.
void TMFbUpdateHandler::release(FbHold reason) {
  const auto bit = static_cast<uint8_t>(reason);
  const uint8_t before = mHolds.fetch_and(static_cast<uint8_t>(~bit));
  if (before == bit) wakeRefreshThread();
}

TMFbSender::Outcome TMFbUpdateHandler::serveOutstanding() {
  const bool wanted = mOutstanding->full || (mIsSeningFB && m_pDisplay);
  if (wanted && mHolds != 0) {
    QEL_INFO("TMFbUpdateHandler: updates held 0x%x", mHolds.load());
    return Outcome::kHeld;
  }
  const Outcome outcome = wanted && canUpdate()
                              ? mSender.update(m_pDisplay, *mOutstanding, mIsSeningFB)
                              : Outcome::kDropped;
  if (outcome == Outcome::kSent || outcome == Outcome::kDropped) {
    mOutstanding.reset();
    mIsSeningFB = false;
  }
  return outcome;
}

void TMFbUpdateHandler::run() {
  while (waitForRequest()) {
    QEL_INFO("run: Received Incr update Request");
    for (Outcome outcome = poll();
         outcome != Outcome::kSent && outcome != Outcome::kDropped && outcome != Outcome::kHeld;
         outcome = poll()) {
      if (outcome == Outcome::kPollLater) std::this_thread::sleep_for(kFrameTime);
    }
    QEL_INFO("run: while");
  }
}

TMFbSender::Outcome TMFbUpdateHandler::poll() {
  ScopedLock lock(mBufferMutex, mRequestMutex);
  if (!mOutstanding) return Outcome::kDropped;
  QEL_INFO("run: run Incremental Update m_ui32HdrSize:%d", static_cast<int>(mSender.headerRoom()));
  if (mDispRectIsStale.exchange(false)) mSender.renewDispRect(m_pDisplay);
  return serveOutstanding();
}

void TMFbUpdateHandler::wakeRefreshThread() {
  ScopedLock lock(mWakeMutex);
  f_condSignalled = true;
  mWakeMutex.condSignal();
}

bool TMFbUpdateHandler::waitForRequest() {
  ScopedLock lock(mWakeMutex);
  while (!f_condSignalled && !f_stopThread) {
    QEL_INFO("run: waiting on cond signal");
    mWakeMutex.condWait();
  }
  f_condSignalled = false;
  return !f_stopThread;
}

void TMFbUpdateHandler::setNewFbResoultion(uint16_t width, uint16_t height) {
  if (width == mFbWidth && height == mFbHeight) {
    QEL_INFO("TMFbUpdateHandler::setNewFbResoultion new width and height are same as prev");
    return;
  }
  mFbWidth = width;
  mFbHeight = height;
  if (width == 0 || height == 0) {
    QEL_ERROR("TMFbUpdateHandler::setNewFbResoultion width or hoeght is zero");
    hold(FbHold::kUnconfigured);
  } else {
    release(FbHold::kUnconfigured);
  }
}

void TMFbUpdateHandler::setDispRect() {
  if (!m_pDisplay) {
    QEL_ERROR("TMFbUpdateHandler::setDispRect failure Impl is null");
    return;
  }
  QEL_INFO("rescale  size  for  server  force  pseudo  encoding");
  if (!mEncoding.requestDesktopSize()) mDispRectIsStale = true;
}

bool TMFbUpdateHandler::isPendingUpdateSend() const {
  ScopedLock lock(mQueueMutex);
  const bool awaited = mIsSeningFB;
  QEL_INFO("mPendingUpdateRequest is %d", mPendingReq.has_value());
  QEL_INFO("mIsSeningFB is %d", awaited);
  return awaited;
}

void* TMFbUpdateHandler::getDisplayBufferQueue() {
  QelDisplayInterface* display = m_pDisplay;
  return display ? display->getDisplayBufferQueue() : nullptr;
}

int TMFbUpdateHandler::setDisplaySurface(void* surface) {
  QelDisplayInterface* display = m_pDisplay;
  return display ? display->setDisplaySurface(surface) : 0;
}
