#include "VncFixture.h"

#include "EventData.h"
#include "Logcat.h"
#include "TmDesktopHostEvents.h"

std::ostream& operator<<(std::ostream& out, const ReportedEvent& event) {
  return out << "event " << event.code << " with " << event.data;
}

TaskHold::TaskHold(Task& task) {
  const SmartPtr<Callback> hold(new FunctionCallback([phase = mPhase](int, void*) {
    phase->set(Phase::kHolding);
    EXPECT_TRUE(phase->waitFor(Phase::kReleased));
  }));
  EXPECT_EQ(task.postMsg(hold, 0, nullptr), QEL_SUCCESS);
  EXPECT_TRUE(mPhase->waitFor(Phase::kHolding));
}

VncFixture::VncFixture(const Options& options)
    : log(options.logLevels),
      mConfig(options.config),
      mEngineCb([this](int code, void* data) { onEngineEvent(code, data); }),
      mServiceCb([this](int evt, void* data) {
        if (const EventHandler handler = onServiceEvent.get()) handler(evt, data);
        serviceEvents.add({evt, fromEventData(data)});
      }) {
  screen().reset(options.screen);
  CommonAPIService::createInstance()->registerCb(&mServiceCb);
  onOffer.set([this] {
    TmCtxInfo context = kForegroundApp;
    tellDesktop(DISPLAY_APP_CONTEXT_INFO, &context);
  });

  EXPECT_EQ(manager->createVNCServer(&server), QEL_SUCCESS);
  EXPECT_EQ(manager->initVNCServer(server, mEngineCb, toEventData(kUserData)), QEL_SUCCESS);
  if (!options.started) return;
  EXPECT_EQ(startServer(), VNC_SRV_START_SUCCESS);
  manager->setVncEnable(server, QEL_TRUE);
}

VncFixture::~VncFixture() {
  destroyServer();
  manager.reset();
  CommonAPIService::releaseInstance();
  if (!HasFailure()) return;
  for (const auto& line : log.lines.take()) {
    if (line.priority >= LOGCAT_WARN) std::cerr << line.text;
  }
}

int VncFixture::startServer(uint16_t port) {
  manager->startVNCServer(server, PlatformSocketAddr(sim::kLoopback, port), mConfig);
  return mOutcomes.next().value_or(-1);
}

int VncFixture::stopServer() {
  manager->stopVNCServer(server);
  return mOutcomes.next().value_or(-1);
}

void VncFixture::destroyServer() {
  if (!server) return;
  EXPECT_EQ(manager->deinitVNCServer(server), QEL_SUCCESS);
  EXPECT_EQ(manager->destroyVNCServer(std::exchange(server, nullptr)), QEL_SUCCESS);
}

bool VncFixture::tellDesktop(int evt, void* data) {
  const std::lock_guard lock(mDesktopMutex);
  if (mDesktop) mDesktop->handleEvents(evt, data);
  return mDesktop != nullptr;
}

bool VncFixture::awaitRelease() {
  const int wanted = ++mReleasesAwaited;
  if (!withdrawals.waitUntil([wanted](int count) { return count >= wanted; })) return false;
  runOn(coreTask());
  return true;
}

size_t VncFixture::errorLines() const {
  return log.lines.read([](const auto& lines) {
    return std::count_if(lines.begin(), lines.end(),
                         [](const auto& line) { return line.priority == LOGCAT_ERROR; });
  });
}

void VncFixture::onEngineEvent(int code, void* data) {
  if (code == VNC_SRV_REGISTER_APPCNTXT_INFO) {
    onDesktop(static_cast<Listener*>(data));
  } else if (code > VNC_SRV_STOP_FAILED) {
    engineEvents.add({code, fromEventData(data)});
  } else {
    EXPECT_EQ(fromEventData(data), kUserData);
    mOutcomes.add(code);
  }
}

void VncFixture::onDesktop(Listener* desktop) {
  {
    const std::lock_guard lock(mDesktopMutex);
    mDesktop = desktop;
  }
  if (const auto answer = onOffer.get(); desktop && answer) answer();
  (desktop ? offers : withdrawals).update([](int& count) { ++count; });
}
