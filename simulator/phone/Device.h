#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <ostream>
#include <thread>

#include "IJQelDeviceMngr.h"
#include "Monitor.h"
#include "Picture.h"
#include "QelDeviceMngr_Android.h"

namespace sim {

struct KeyInput {
  int action;
  int key;
  bool operator==(const KeyInput& o) const { return action == o.action && key == o.key; }
};

struct PointerInput {
  int x;
  int y;
  int action;
  bool operator==(const PointerInput& o) const {
    return x == o.x && y == o.y && action == o.action;
  }
};

using TouchInput = std::vector<QelInputInterface::TouchPointerParams>;

std::ostream& operator<<(std::ostream& out, const KeyInput& input);
std::ostream& operator<<(std::ostream& out, const PointerInput& input);

// The simulated phone apart from its screen: keeps the features, raises device events and records
// injected input. Thread-safe. It must outlive the managers that it hands out.
//
// Like a real phone, it reports every turn with QEL_FB_ORIENTATION_EVT, also one that the library
// asks for.
class Device {
 public:
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  // Drops the reports that are still due.
  ~Device();

  // The colours of the still images, by QelScreenE.
  static constexpr std::array<uint32_t, 3> kStillColours{0x101030, 0x303010, 0x103010};
  // A pixel of a still that tells its place, by red and green levels that 16 bits keep whole.
  static uint32_t stillPixel(int screen, int x, int y) {
    return (x * 8 & 0xF8) << 16 | (y * 4 & 0xFC) << 8 | (kStillColours.at(screen) & 0xF8);
  }

  struct State {
    // A feature that is missing is not available.
    std::map<unsigned, int> features{{QEL_FEATURE_DEVICE_LOCK, 0},
                                     {QEL_FEATURE_NIGHT_MODE, 0},
                                     {QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_PORTRAIT},
                                     {QEL_FEATURE_INSTALLING, QEL_INSTALLING_NONE}};
    // While set, the phone fails to give its display information, native size and still images.
    bool displayQueriesFail = false;
    // Stills of stillPixel(), in place of one colour each.
    bool patternedStills = false;
    // How long after a turn that the library asks for the phone reports it, with the orientation
    // that it has by then. At 0 it reports before the call returns, on the library's thread.
    std::chrono::milliseconds turnReportDelay{0};
    // False: the phone does not report those turns, and the test raises what it likes.
    bool reportsTurns = true;
    // False: it stays as it is when the library asks it to turn, and so reports nothing.
    bool turnsWhenAsked = true;

    // What the library has done.
    int managers = 0;  // alive now
    bool initialised = false;
    int registeredEvents = 0;
    int orientationResets = 0;
    int contentRules = -1;
    bool lockedDisplay = false;
    bool rtpServer = false;
    bool rtpClient = false;
    Callback* callAudio = nullptr;
  };

  // For setDeviceMngr(); the library deletes it once an init has taken it.
  IJQelDeviceMngr* newManager();

  // Changes a feature as the phone's user would: the library hears of it.
  void change(QelDeviceFeatureE feature, int value);
  // Calls the library on this thread, if it has registered for the event.
  void raise(QelDeviceEvtE event, int value);
  // -1 when not available.
  int feature(unsigned feature) const;

  // Runs on the library's thread, before a pointer event is recorded. Set it while none can come.
  std::function<void()> onPointer = [] {};
  // Runs as the library deletes a device manager of this phone's, on the library's thread.
  std::function<void()> onManagerDeleted = [] {};

  Monitor<State> state;
  Recorder<KeyInput> keys;
  Recorder<PointerInput> pointers;
  Recorder<TouchInput> touches;
  Recorder<int> stillsFetched;  // QelScreenE

 private:
  class Manager;

  using Clock = std::chrono::steady_clock;

  // Returns whether the feature changed.
  bool store(unsigned feature, int value);
  // Stores the orientation, and reports it if the phone turned.
  void turn(int orientation);
  void reportTurns();

  // Held during an event, so that the listener cannot go away in the middle of it. Kept as the
  // class that the library hands over, as a host may keep it.
  std::mutex mListenerMutex;
  QelDeviceMngr_Android* mListener = nullptr;

  // When each of the turns that are yet to be reported is due to be.
  std::mutex mReportMutex;
  std::condition_variable mReportsChanged;
  std::deque<Clock::time_point> mReports;
  bool mStopReporting = false;
  std::thread mReporter;  // started by the first report that is not made at once
};

}  // namespace sim
