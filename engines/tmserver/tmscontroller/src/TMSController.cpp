// The controller's task and state machine.

#include "TMSController.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "BuildSettings.h"
#include "Logging.h"
#include "StaticMutex.h"

// Moves each command from the host's thread to one task and decides there what it does. A public
// call checks the state and posts an event; the task looks the event up in a table by number and
// current state, and runs the action found. Actions drive the adapters, whose outcomes come back
// through the same queue as events that set bits in mProgress. The report that completes a set
// changes the state and then calls the host. mState is read on both sides, while the progress bits
// belong to the task, so they need no lock.
QEL_LOG_MODULE(QEL_MOD_ENGINE);

namespace {

// One bit for each adapter, so a repeated report changes nothing, and the order of reports does
// not matter: 1 | 2 | 4 = 7.
constexpr unsigned kUpnp = 1;
constexpr unsigned kVnc = 2;
constexpr unsigned kMedia = 4;
constexpr unsigned kAllAdapters = kUpnp | kVnc | kMedia;

// States 1 to 3 become events 60 to 62.
constexpr int kStateEventBase = 59;

// Guards the two static pointers below as a pair. postMsg() also holds it while it posts, so the
// task cannot go away between the null check and the use.
StaticMutex gTaskPointerMutex;

}  // namespace

Task* TMSController::mTMSControllerTask = nullptr;
const SmartPtr<Callback>* TMSController::pTMSControllerObj = nullptr;

void TMSControllerCallback::deliver(TMSController& controller, int evt, void* data) {
  controller.handleEvents(evt, data);
}

TMSController::TMSController() {
  QEL_TRACE();
  // copy_n below has no bound of its own, so the fit is settled at compile time.
  static_assert(sizeof settings::kDefaultAddress <= sizeof(Text));
  for (Text* address : {&mVncIpAddr, &mRtpRemoteIpAddr, &mRtpSelfIpAddr}) {
    std::copy_n(settings::kDefaultAddress, sizeof settings::kDefaultAddress, address->begin());
  }
  setState(TMS_STATE_OFF);
  // The adapters come before the task becomes reachable, since handleEvents() uses mTMSVnc for
  // every event.
  createSubSystems();
  initTask();
}

TMSController::~TMSController() {
  QEL_TRACE();
  // First, so that no event runs beside the teardown. What the adapters post from here on finds no
  // task and is only logged.
  deInitTask();
  // A host that leaves without a finished deinit must not be left with threads that use what is
  // destroyed here.
  if (mPoller) {
    QEL_ERROR("~TMSController : released in state %d", mState.load());
    // With the task gone no report can complete this deinit, so the platform's part, which
    // normally follows the last report, is called directly.
    deInitSubSystems();
    deInitPlatform();
  }
  destroySubSystems();
  // What an init took and no platform service did, as when its event was lost.
  mHostObjects.release();
}

bool TMSController::isOnTask() const { return mTask.isCurrent(); }

bool TMSController::startTasks() {
  // Both results are stored before the return, so one failure does not keep the other tasks from
  // being started.
  const bool media = mTMSMedia->startTasks();
  const bool vnc = mTMSVnc->startTasks();
  return startOwnTask() && media && vnc;
}

// A task that has not started refuses every event.
void TMSController::initTask() {
  mProxy->attach(this);
  const std::lock_guard lock(gTaskPointerMutex);
  mTMSControllerTask = &mTask;
  pTMSControllerObj = &mProxy;
}

// A running task is not started twice, which lets startTasks() and every init() call this.
bool TMSController::startOwnTask() { return mTask.isJoinable() || mTask.start() == QEL_SUCCESS; }

void TMSController::deInitTask() {
  // Outside the lock: an event still being handled may call postMsg(), which needs that lock, and
  // this waits for the task.
  mTask.stop();
  const std::lock_guard lock(gTaskPointerMutex);
  // Pointers that another controller has set since are left alone.
  if (mTMSControllerTask != &mTask) return;
  mTMSControllerTask = nullptr;
  pTMSControllerObj = nullptr;
}

// The caller is not told of a failure: an event that cannot be queued is logged and lost.
void TMSController::postMsg(int evt, void* data) {
  QEL_INFO(" Enter evt=%d", evt);
  const std::lock_guard lock(gTaskPointerMutex);
  if (!mTMSControllerTask) {
    QEL_ERROR(" (mTMSControllerTask == NULL)=%d", evt);
  } else if (mTMSControllerTask->postMsg(*pTMSControllerObj, evt, data) != QEL_SUCCESS) {
    QEL_ERROR("postMsg=%d FAILED", evt);
  }
}

int TMSController::getState() const {
  const int state = mState;
  QEL_INFO(" curState = %d", state);
  return state;
}

// An early check only, as the state may change before the event is taken. A stop() accepted in run
// behind a queued deinit, for example, is taken in on, where the table leaves it unhandled.
bool TMSController::isInState(eTmsState state) const {
  const int current = getState();
  if (current != state) QEL_ERROR("WRONG STATE %d ", current);
  return current == state;
}

void TMSController::init(Callback* hostCb) {
  QEL_TRACE();
  // Before the take, so a refused init leaves the host's objects with the host.
  if (!isInState(TMS_STATE_OFF)) return;
  // Taken here, so that the host knows, once init returns, which of its objects are the library's.
  mHostObjects.take();
  if (!startOwnTask()) {
    // As by every init that fails, what it took is deleted.
    mHostObjects.release();
    QEL_ERROR("init : the controller's task did not start");
    return;
  }
  // Set before the post, as the task may report to the host as soon as the event is queued.
  mHostCb = hostCb;
  postMsg(TMSC_EVT_USER_CMD_INIT);
}

void TMSController::start(unsigned mode) {
  QEL_TRACE();
  if (!isInState(TMS_STATE_ON)) return;
  // Any other mode posts nothing.
  if (mode == TMS_START_NORMAL) postMsg(TMSC_EVT_USER_CMD_START);
  if (mode == TMS_START_WITHOUT_VNC) postMsg(TMSC_EVT_USER_CMD_START_WFD);
}

void TMSController::stop() {
  QEL_TRACE();
  if (isInState(TMS_STATE_RUN)) postMsg(TMSC_EVT_USER_CMD_STOP);
}

void TMSController::deinit() {
  QEL_TRACE();
  // On and run are both accepted, so a host need not stop first.
  if (const int state = getState(); state == TMS_STATE_OFF) {
    QEL_ERROR("  WRONG STATE %d ", state);
  } else {
    postMsg(TMSC_EVT_USER_CMD_DEINIT);
  }
}

void TMSController::changeState(int state) {
  if (state < TMS_STATE_OFF || state > TMS_STATE_RUN) {
    QEL_ERROR(" Wrong State ");
  } else {
    postMsg(kStateEventBase + state);
  }
}

void TMSController::handleEvents(int evt, void* data) {
  QEL_ASSERT_THREAD(isOnTask(), "the controller's events are for its task");
  QEL_INFO(" handleEvents::Enter i32_evt = %d ", evt);
  // Also for events dropped below: the adapter counts its notifications in this queue, and a
  // missed one would keep later ones held back.
  mTMSVnc->onEventTaken(evt);
  if (mDeinitializing && isOvertakenByDeinit(evt)) {
    QEL_INFO(" handleEvents : %d dropped, a deinit is under way", evt);
    return;
  }
  // What counts is the state when the event is taken, not when it was posted.
  switch (mState) {
    case TMS_STATE_OFF:
      return handleEventStateOff(evt, data);
    case TMS_STATE_ON:
      return handleEventStateOn(evt, data);
    case TMS_STATE_RUN:
      return handleEventStateRun(evt, data);
  }
}

bool TMSController::isOvertakenByDeinit(int evt) {
  // A start would build the VNC server again after the deinit has destroyed it, and its reports
  // would complete it and leave the deinit unfinished; a second deinit would only repeat the first.
  static constexpr int kOvertaken[] = {
      TMSC_EVT_USER_CMD_START,        TMSC_EVT_USER_CMD_START_WFD,    TMSC_EVT_USER_CMD_DEINIT,
      TMSC_EVT_SELF_VNC_START_DONE,   TMSC_EVT_SELF_VNC_START_FAILED, TMSC_EVT_SELF_UPNP_START_DONE,
      TMSC_EVT_SELF_MEDIA_START_DONE,
  };
  return std::find(std::begin(kOvertaken), std::end(kOvertaken), evt) != std::end(kOvertaken);
}

void TMSController::beginDeinit() {
  mDeinitializing = true;
  // Bits of an unfinished start would count towards the next one. With UPnP's 1 left over, VNC and
  // media alone would make 7, before UPnP had started again.
  mProgress.start = 0;
  deInitSubSystems();
}

struct TMSController::EventRow {
  int event;
  const char* handledText;
  // In the states off, on and run; null where the state leaves the event unhandled.
  Action inState[3];
};

void TMSController::handleEventStateOff(int evt, void* data) {
  if (!data) QEL_INFO("pData is null");
  if (!handleIn(TMS_STATE_OFF, evt, data)) QEL_INFO(" UNHANDLED ");
}

void TMSController::handleEventStateOn(int evt, void* data) {
  if (!handleIn(TMS_STATE_ON, evt, data)) QEL_ERROR(" UNHANDLED ");
}

void TMSController::handleEventStateRun(int evt, void* data) {
  if (!handleIn(TMS_STATE_RUN, evt, data)) QEL_ERROR(" UNHANDLED ");
}

bool TMSController::handleIn(eTmsState state, int evt, void* data) {
  const EventRow* row = rowFor(evt);
  // Off, on and run are 1, 2 and 3 and pick columns 0, 1 and 2, so the enum and the columns must
  // keep the same order.
  const Action action = row ? row->inState[state - TMS_STATE_OFF] : nullptr;
  if (!action) return false;
  QEL_INFO("%s", row->handledText);
  action(*this, data);
  return true;
}

// The command and the adapter are template arguments, so each instance is a plain function that a
// row can point to. reported<&P::init, kVnc> sets bit 2 in mProgress.init.
template <unsigned TMSController::Progress::*kCommand, unsigned kAdapter>
void TMSController::reported(TMSController& controller, void* /*data*/) {
  controller.report(controller.mProgress.*kCommand, kAdapter);
}

// A row's event and the text logged when a state handles it.
#define EVENT(event) event, " " #event " handle "

const TMSController::EventRow* TMSController::rowFor(int evt) {
  using C = TMSController;
  using P = Progress;
  static constexpr Action no = nullptr;
  // Unlike a null entry, this counts as handled, so no error is logged.
  static constexpr Action ignore = [](C&, void*) {};
  static constexpr Action deinit = [](C& c, void*) { c.beginDeinit(); };
  static constexpr Action deinitWhileRunning = [](C& c, void* data) {
    // Deinit reports are taken in on alone, so the state must change first. The host is not told
    // of this step.
    c.setState(TMS_STATE_ON);
    deinit(c, data);
  };
  // The media part starts once the server listens.
  static constexpr Action vncStarted = [](C& c, void* data) {
    c.startMedia();
    reported<&P::start, kVnc>(c, data);
  };
  static constexpr Action appContext = [](C& c, void* data) {
    // The host is called before the Listener is forgotten, because it may use it until this
    // callback returns.
    c.notifyHost(HOST_EVT_REGISTER_APPCNTXT_INFO, data);
    if (!data) c.mTMSVnc->forgetWithdrawnListener();
  };
  // The data is the session's handle. A failed stop comes here too, so the session is ended either
  // way.
  static constexpr Action endSession = [](C& c, void* data) {
    c.mTMSMedia->deinitAndDestroyMediaSession(data);
  };
  // Sets no bit and leaves the state at on.
  static constexpr Action startFailed = [](C& c, void*) { c.notifyHost(HOST_EVT_START_FAILED); };
  // Reports are accepted in the state in which their command began, since the state changes only
  // with the last of them.
  static constexpr EventRow kRows[] = {
      {EVENT(TMSC_EVT_USER_CMD_INIT), {[](C& c, void*) { c.initSubSystems(); }, no, no}},
      {EVENT(TMSC_EVT_USER_CMD_START), {no, [](C& c, void*) { c.startSubSystems(false); }, no}},
      {EVENT(TMSC_EVT_USER_CMD_STOP), {no, no, [](C& c, void*) { c.stopSubSystems(); }}},
      {EVENT(TMSC_EVT_USER_CMD_DEINIT), {no, deinit, deinitWhileRunning}},
      {EVENT(TMSC_EVT_USER_CMD_START_WFD), {no, [](C& c, void*) { c.startSubSystems(true); }, no}},
      {EVENT(TMSC_EVT_SELF_VNC_INIT_DONE), {reported<&P::init, kVnc>, no, no}},
      {EVENT(TMSC_EVT_SELF_UPNP_INIT_DONE), {reported<&P::init, kUpnp>, no, no}},
      {EVENT(TMSC_EVT_SELF_MEDIA_INIT_DONE), {reported<&P::init, kMedia>, no, no}},
      {EVENT(TMSC_EVT_SELF_VNC_START_DONE), {no, vncStarted, no}},
      {EVENT(TMSC_EVT_SELF_UPNP_START_DONE), {no, reported<&P::start, kUpnp>, no}},
      {EVENT(TMSC_EVT_SELF_MEDIA_START_DONE), {no, reported<&P::start, kMedia>, no}},
      {EVENT(TMSC_EVT_SELF_VNC_START_FAILED), {no, startFailed, no}},
      {EVENT(TMSC_EVT_SELF_VNC_STOP_DONE), {no, no, reported<&P::stop, kVnc>}},
      {EVENT(TMSC_EVT_SELF_UPNP_STOP_DONE), {no, no, reported<&P::stop, kUpnp>}},
      {EVENT(TMSC_EVT_SELF_MEDIA_STOP_DONE), {no, no, reported<&P::stop, kMedia>}},
      {EVENT(TMSC_EVT_SELF_VNC_STOP_FAILED),
       {no, no, [](C& c, void*) { c.notifyHost(HOST_EVT_STOP_FAILED); }}},
      {EVENT(TMSC_EVT_SELF_VNC_DEINIT_DONE), {no, reported<&P::deinit, kVnc>, no}},
      {EVENT(TMSC_EVT_SELF_UPNP_DEINIT_DONE), {no, reported<&P::deinit, kUpnp>, no}},
      {EVENT(TMSC_EVT_SELF_MEDIA_DEINIT_DONE), {no, reported<&P::deinit, kMedia>, no}},
      {EVENT(TMSC_EVT_SELF_VNC_AUDIO_BLOCKING_NOTIFICATION),
       {no, no, [](C& c, void*) { c.mTMSMedia->setBlockAudio(QEL_TRUE); }}},
      {EVENT(TMSC_EVT_SELF_VNC_AUDIO_UNBLOCKING_NOTIFICATION),
       {no, no, [](C& c, void*) { c.mTMSMedia->setBlockAudio(QEL_FALSE); }}},
      {EVENT(TMSC_EVT_SELF_VNC_FRAMEBUFFER_BLOCK_NOTIFICATION),
       {no, no, [](C& c, void* data) { c.notifyHost(HOST_EVT_FRAMEBUFFER_BLOCK, data); }}},
      {EVENT(TMSC_EVT_SELF_VNC_TERMINATE_TOP_APP_NOTIFICATION),
       {no, no, [](C& c, void*) { c.notifyHost(HOST_EVT_TERMINATE_TOP_APP); }}},
      {EVENT(TMSC_EVT_SELF_VNC_REGISTER_APPCNTXT_INFO), {no, appContext, appContext}},
      {EVENT(TMSC_EVT_SELF_MEDIA_SESSION_START), {no, no, ignore}},
      {EVENT(TMSC_EVT_SELF_MEDIA_SESSION_START_FAILED), {no, startFailed, ignore}},
      {EVENT(TMSC_EVT_SELF_MEDIA_SESSION_STOP), {no, endSession, endSession}},
      {EVENT(TMSC_EVT_SELF_MEDIA_SESSION_STOP_FAILED), {no, endSession, endSession}},
  };
  const auto* row =
      std::find_if(std::begin(kRows), std::end(kRows),
                   [evt](const EventRow& candidate) { return candidate.event == evt; });
  return row == std::end(kRows) ? nullptr : row;
}

#undef EVENT

void TMSController::report(unsigned& status, unsigned adapter) {
  status |= adapter;
  checkSubSystemStatus();
}

void TMSController::checkSubSystemStatus() {
  QEL_INFO(" Enter curState = %d -Init[%d]Start[%d]Stop[%d]Deinit[%d]", mState.load(),
           mProgress.init, mProgress.start, mProgress.stop, mProgress.deinit);
  // Counts VNC as reported when the start left it out: UPnP and media give 5, and 5 | 2 = 7. Init
  // and deinit still wait for all three.
  const unsigned notAwaited = mWithoutVnc ? kVnc : 0;
  if (mState == TMS_STATE_OFF && mProgress.init == kAllAdapters) {
    complete(mProgress.init, TMS_STATE_ON, HOST_EVT_INIT_DONE);
  } else if (mState == TMS_STATE_ON && (mProgress.start | notAwaited) == kAllAdapters) {
    complete(mProgress.start, TMS_STATE_RUN, HOST_EVT_START_DONE);
  } else if (mState == TMS_STATE_RUN && (mProgress.stop | notAwaited) == kAllAdapters) {
    complete(mProgress.stop, TMS_STATE_ON, HOST_EVT_STOP_DONE);
  } else if (mState == TMS_STATE_ON && mProgress.deinit == kAllAdapters) {
    // Before the state reads off: an init let in earlier would find the old device manager and
    // timer still held, and would not take new ones.
    deInitPlatform();
    // Left set, it would drop the start commands and deinits of the next life cycle.
    mDeinitializing = false;
    complete(mProgress.deinit, TMS_STATE_OFF, HOST_EVT_DEINIT_DONE);
  }
}

// The bits are cleared for the next round, and the state is set before the host is told, so that a
// host may call start() from within HOST_EVT_INIT_DONE and pass its state check.
void TMSController::complete(unsigned& status, eTmsState state, eTmsHostEvents event) {
  status = 0;
  setState(state);
  notifyHost(event);
}

void TMSController::setState(eTmsState state) {
  const int previous = mState.exchange(state);
  QEL_INFO(" Enter curState = %d -> New State = %d", previous, state);
}

void TMSController::notifyHost(eTmsHostEvents event, void* data) {
  // Read once, so the pointer tested is the one called even if an init() replaces it meanwhile.
  // With a null callback the event is dropped.
  if (Callback* host = mHostCb) host->cb(event, data);
}
