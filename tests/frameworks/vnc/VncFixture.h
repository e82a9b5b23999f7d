#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>

#include "CommonAPIService.h"
#include "HeadUnit.h"
#include "Screen.h"
#include "TMVNCManager.h"
#include "TestLog.h"
#include "TestPlatform.h"
#include "TmCtxInfo.h"

// An event with its data pointer as a number.
struct ReportedEvent {
  int code;
  intptr_t data;

  bool operator==(const ReportedEvent& other) const {
    return code == other.code && data == other.data;
  }
};

std::ostream& operator<<(std::ostream& out, const ReportedEvent& event);

// Keeps a task busy for as long as it lives, so that messages queue up behind it.
class TaskHold {
 public:
  explicit TaskHold(Task& task);
  ~TaskHold() { mPhase->set(Phase::kReleased); }

 private:
  enum class Phase { kPosted, kHolding, kReleased };

  const std::shared_ptr<sim::Monitor<Phase>> mPhase = std::make_shared<sim::Monitor<Phase>>();
};

// A started and enabled VNC server on a free port, over the simulated phone. The fixture plays the
// engine and the host:
//
//   sim::HeadUnit car(port());
//   car.negotiate();
class VncFixture : public testing::Test {
 protected:
  struct Options {
    sim::Screen::Settings screen{{90, 160}};
    QelVncSrvConfig config{QEL_FB_ORIENTATION_LANDSCAPE, 0};
    unsigned logLevels = QEL_LOG_DEBUG | QEL_LOG_WARN | QEL_LOG_ERROR;
    bool started = true;  // false leaves the server only initialised
  };

  static Options withDetailedLog() {
    Options options;
    options.logLevels |= QEL_LOG_INFO;
    return options;
  }

  static constexpr intptr_t kUserData = 0x5EED;
  static constexpr TmCtxInfo kForegroundApp{7, 0x80, 0x60, 0x10001, 2, 0, 0};

  VncFixture() : VncFixture(Options{}) {}
  explicit VncFixture(const Options& options);
  ~VncFixture() override;

  // Returns the engine's code for the outcome. The first does not enable the server.
  int startServer(uint16_t port = 0);
  int stopServer();
  // Deinitialises and destroys it, if that has not been done.
  void destroyServer();

  uint16_t port() const { return manager->getServerPort(server); }
  static CommonAPIService& service() { return *CommonAPIService::getInstance(); }
  static sim::Screen& screen() { return sim::Screen::instance(); }
  static Task& coreTask() { return *TMVNCManager::getVNCCoreTask(); }

  // Calls the desktop as a host would; false when none is on offer.
  bool tellDesktop(int evt, void* data = nullptr);
  // Waits until one more connection has been destroyed, after which the next head unit is admitted.
  [[nodiscard]] bool awaitRelease();
  // How many error lines have been logged.
  size_t errorLines() const;

  TestLog log;
  TestPlatform platform;
  CountedRef<TMVNCManager> manager = CountedRef<TMVNCManager>::take();
  VNCServerHandle server = nullptr;

  // Codes 4 to 7.
  sim::Recorder<ReportedEvent> engineEvents;
  // Code 8: how often a desktop was offered, and how many have been withdrawn.
  sim::Monitor<int> offers;
  sim::Monitor<int> withdrawals;
  // The service's events. Only those whose data is a value are of use beyond their code.
  sim::Recorder<ReportedEvent> serviceEvents;

  // The host's part, on the library's threads. At first it answers every offer with kForegroundApp,
  // and does nothing about the service's events. Either may be set to null.
  sim::Monitor<std::function<void()>> onOffer;
  sim::Monitor<EventHandler> onServiceEvent;

 private:
  void onEngineEvent(int code, void* data);
  void onDesktop(Listener* desktop);

  const QelVncSrvConfig mConfig;
  sim::Recorder<int> mOutcomes;
  int mReleasesAwaited = 0;
  // Held while the desktop is called, so that its withdrawal waits.
  std::recursive_mutex mDesktopMutex;
  Listener* mDesktop = nullptr;
  FunctionCallback mEngineCb;
  FunctionCallback mServiceCb;
};
