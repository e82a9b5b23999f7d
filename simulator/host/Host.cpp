/*
 * Drives the library through its life cycle and turns its asynchronous events into return values.
 * A command runs through outcomeOf(), which then waits until onEvent() records an outcome. A
 * separate path handles the desktop listener that arrives with a head unit: it is kept under a
 * mutex, and gets the foreground application at once and again on each change. init() comes before
 * start(), and the destructor deinitialises before it releases the library.
 */
#include "Host.h"

#include "ClockTimer.h"
#include "TmDesktopHostEvents.h"
#include "TmsDapCrypto.h"

namespace sim {

int Host::Forwarder::cb(int evt, void* data) {
  mHandler(evt, data);
  return QEL_SUCCESS;
}

Host::Host(Device& device, Options options)
    : mDevice(device),
      mOptions(std::move(options)),
      mCallback([this](int evt, void* data) { onEvent(evt, data); }),
      mServiceCallback([this](int evt, void* data) { onServiceEvent(evt, data); }),
      mLibrary(ITmsInterface::getInstance()) {
  CommonAPIService::createInstance()->registerCb(&mServiceCallback);
  mLibrary->setVncIpAddr(hostText(mOptions.address.c_str()));
  mLibrary->setVncPort(mOptions.port);
  mLibrary->setVncOrientation(hostText("Landscape"));
  mLibrary->setRtpSelfAddr(hostText(mOptions.address.c_str()));
}

Host::~Host() {
  // The library may still report events while it deinitialises, so this happens while the
  // callbacks and the recorder still exist.
  if (mLibrary->getState() != TMS_STATE_OFF) deinit();
  mLibrary->releaseInstance();
  CommonAPIService::releaseInstance();
  deleteCryptoBuffers();
}

bool Host::init() {
  return outcomeOf([&] { beginInit(); }) == HOST_EVT_INIT_DONE;
}

void Host::beginInit() {
  // The init takes both, and the library deletes them at deinit.
  mLibrary->setDeviceMngr(mDevice.newManager());
  mLibrary->setSingleTimer(new ClockTimer(mOptions.onTimerCall));
  mLibrary->init(&mCallback);
}

bool Host::start(eTmsStartMode mode) {
  if (outcomeOf([&] { mLibrary->start(mode); }) != HOST_EVT_START_DONE) return false;
  // VNC is enabled once the start has been confirmed; a failed start leaves it untouched.
  mLibrary->setVncEnable(QEL_TRUE);
  return true;
}

bool Host::stop() {
  return outcomeOf([&] { mLibrary->stop(); }) == HOST_EVT_STOP_DONE;
}

bool Host::deinit() {
  int outcome = outcomeOf([&] { mLibrary->deinit(); });
  // An audio application that was still starting may report its failure first.
  while (outcome == HOST_EVT_START_FAILED) outcome = mOutcomes.next().value_or(0);
  return outcome == HOST_EVT_DEINIT_DONE;
}

int Host::outcomeOf(const std::function<void()>& command) {
  // Discards outcomes left from earlier commands, so that a late one is not taken for this
  // command's. It must come before the command, which may report at once.
  mOutcomes.take();
  command();
  return mOutcomes.next().value_or(0);
}

void Host::setForegroundApp(const TmCtxInfo& app) {
  const std::lock_guard lock(mDesktopMutex);
  // Stored even without a desktop, so that onDesktop() can offer it to the next head unit.
  mForegroundApp = app;
  if (mDesktop) mDesktop->handleEvents(DISPLAY_APP_CONTEXT_INFO, &mForegroundApp);
}

void Host::sayByeBye() {
  const std::lock_guard lock(mDesktopMutex);
  if (mDesktop) mDesktop->handleEvents(NATIVE_TERMINATE_VNC, nullptr);
}

std::vector<uint8_t> Host::createAttestationKey() {
  if (createTMAppKey() != 0) return {};
  uint32_t length = 0;
  const uint8_t* key = getVncAppPublicKey(&length);
  return {key, key + length};
}

void Host::onEvent(int evt, void* data) {
  if (mOptions.onEvent) mOptions.onEvent(evt, data);
  // Counted before the outcome is recorded, so a caller that returns from outcomeOf() already
  // finds the event in the counts.
  events.update([&](auto& counts) { ++counts[evt]; });
  if (evt == HOST_EVT_REGISTER_APPCNTXT_INFO) {
    onDesktop(static_cast<Listener*>(data));
  } else if (evt <= HOST_EVT_STOP_FAILED) {
    mOutcomes.add(evt);
  }
}

void Host::onDesktop(Listener* desktop) {
  const std::lock_guard lock(mDesktopMutex);
  // A null listener withdraws the desktop. As the callers hold the same mutex, the old one is not
  // in use by then.
  mDesktop = desktop;
  // The head unit gets no picture until each offer has been answered.
  if (mDesktop) mDesktop->handleEvents(DISPLAY_APP_CONTEXT_INFO, &mForegroundApp);
  // Set after the offer, so whoever waits for a head unit resumes once the application has been
  // handed over.
  mHeadUnitPresent.set(desktop != nullptr);
}

void Host::onServiceEvent(int evt, void* data) {
  if (mOptions.onServiceEvent) mOptions.onServiceEvent(evt, data);
  serviceEvents.update([&](auto& counts) { ++counts[evt]; });
}

}  // namespace sim
