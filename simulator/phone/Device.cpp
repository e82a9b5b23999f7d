/*
 * Plays the phone behind the library: a Manager turns the library's calls into changes of the
 * shared Device state, recorded input or answers to queries. Orientation passes through store(),
 * which also turns the Screen, so that the two agree. change() raises its event on the caller's
 * thread, while turn() does so either at once or later from the reporter thread. mListenerMutex
 * covers the listener and the event call, mReportMutex the queue of due times.
 */
#include "Device.h"

#include <cstring>
#include <utility>

#include "QelTypes.h"
#include "Screen.h"

namespace sim {

// An action other than QEL_INPUT_PRESS prints as a release. The stream goes back to decimal, so
// that numbers printed after a key are not in hex.
std::ostream& operator<<(std::ostream& out, const KeyInput& input) {
  return out << (input.action == QEL_INPUT_PRESS ? "press 0x" : "release 0x") << std::hex
             << input.key << std::dec;
}

std::ostream& operator<<(std::ostream& out, const PointerInput& input) {
  return out << (input.action == QEL_INPUT_PRESS ? "press at " : "release at ") << input.x << ", "
             << input.y;
}

class Device::Manager final : public IJQelDeviceMngr {
 public:
  explicit Manager(Device& device) : mDevice(device) {
    record([](State& s) { ++s.managers; });
  }

  ~Manager() override {
    // The hook runs while the listener is still set. Clearing the listener then waits for an event
    // in progress, so none reaches it once the manager is gone.
    mDevice.onManagerDeleted();
    listen(nullptr);
    record([](State& s) {
      --s.managers;
      s.registeredEvents = 0;
    });
  }

  int init() override { return set(&State::initialised, true); }
  int deinit() override { return set(&State::initialised, false); }

  int getDisplayInfo(QelDisplayInfo* info) override {
    if (displayQueriesFail()) return QEL_FAILURE;
    const Size panel = Screen::instance().settings().panel;
    *info = {{static_cast<uint32_t>(panel.width), static_cast<uint32_t>(panel.height)}};
    return QEL_SUCCESS;
  }

  int getDeviceStatus(unsigned feature) override { return mDevice.feature(feature); }

  int setDeviceStatus(unsigned feature, unsigned value) override {
    // Only the orientation can lead to an event here. Other features are stored silently, in
    // contrast to change().
    if (feature == QEL_FEATURE_FB_ORIENTATION) {
      if (mDevice.state.get().turnsWhenAsked) mDevice.turn(static_cast<int>(value));
    } else {
      mDevice.store(feature, static_cast<int>(value));
    }
    return QEL_SUCCESS;
  }

  // Masks add up over calls, while the latest listener replaces the one before: registering 1 and
  // then 4 leaves 5 with the second listener.
  int registerEvent(QelDeviceEvtListener* listener, int mask) override {
    listen(listener);
    return record([&](State& s) { s.registeredEvents |= mask; });
  }

  int unregisterEvent(QelDeviceEvtListener* listener, int mask) override {
    listen(listener);
    return record([&](State& s) { s.registeredEvents &= ~mask; });
  }

  int resetOrientation() override {
    mDevice.turn(QEL_FB_ORIENTATION_PORTRAIT);
    return record([](State& s) { ++s.orientationResets; });
  }

  int notifyContentRules(unsigned rules) override {
    return set(&State::contentRules, static_cast<int>(rules));
  }

  int sendKeyEvent(int action, int key) override {
    mDevice.keys.add({action, key});
    return QEL_SUCCESS;
  }

  int sendPointerEvent(int x, int y, int action, int /*pointerId*/) override {
    mDevice.onPointer();
    mDevice.pointers.add({x, y, action});
    return QEL_SUCCESS;
  }

  int sendTouchEvent(int count, QelInputInterface::TouchPointerParams* points) override {
    mDevice.touches.add(TouchInput(points, points + count));
    return QEL_SUCCESS;
  }

  int initCallAudio(Callback* callEvents) override { return set(&State::callAudio, callEvents); }
  int deInitCallAudio() override { return initCallAudio(nullptr); }

  int getNativeDimension(uint16_t& width, uint16_t& height) override {
    if (displayQueriesFail()) return QEL_FAILURE;
    const Size panel = Screen::instance().settings().panel;
    width = static_cast<uint16_t>(panel.width);
    height = static_cast<uint16_t>(panel.height);
    return QEL_SUCCESS;
  }

  int getFramebufferOf(int screen, int height, int width, uint8_t* buffer) override {
    // Recorded before the failure check, so that failed fetches count too.
    mDevice.stillsFetched.add(screen);
    if (displayQueriesFail()) return QEL_FAILURE;
    const bool patterned = mDevice.state.get().patternedStills;
    const Screen::Format format = Screen::instance().settings().format;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // at() throws for a screen outside the three colours.
        const uint32_t colour = patterned ? stillPixel(screen, x, y) : kStillColours.at(screen);
        const uint32_t pixel = Screen::stillPixelOf(format, colour);
        // Rows follow each other without padding, and the buffer must hold 4 bytes for each pixel.
        // At width 4, the pixel x = 2, y = 1 has index 6 and starts at byte 24.
        const auto index = static_cast<size_t>(y) * width + x;
        std::memcpy(buffer + index * sizeof pixel, &pixel, sizeof pixel);
      }
    }
    return QEL_SUCCESS;
  }

  int setLockedDisplay(bool locked) override { return set(&State::lockedDisplay, locked); }
  int handleRTPServer(unsigned on) override { return set(&State::rtpServer, on != 0); }
  int handleRTPClient(unsigned on) override { return set(&State::rtpClient, on != 0); }

 private:
  template <class Change>
  int record(Change change) {
    mDevice.state.update(change);
    return QEL_SUCCESS;
  }

  template <class T>
  int set(T State::*field, T value) {
    return record([&](State& s) { s.*field = value; });
  }

  bool displayQueriesFail() const {
    return mDevice.state.read([](const State& s) { return s.displayQueriesFail; });
  }

  // The listener must really be a QelDeviceMngr_Android, as the cast does not check it. raise()
  // holds the same mutex during onEvent(), so a listener must not register or unregister from
  // inside that call.
  void listen(QelDeviceEvtListener* listener) {
    const std::lock_guard lock(mDevice.mListenerMutex);
    mDevice.mListener = static_cast<QelDeviceMngr_Android*>(listener);
  }

  Device& mDevice;
};

Device::~Device() {
  {
    const std::lock_guard lock(mReportMutex);
    // Set under the mutex, so that the reporter cannot miss it between testing the flag and
    // starting to wait.
    mStopReporting = true;
  }
  mReportsChanged.notify_one();
  // There is no thread to join if no report was ever delayed.
  if (mReporter.joinable()) mReporter.join();
}

IJQelDeviceMngr* Device::newManager() { return new Manager(*this); }

void Device::change(QelDeviceFeatureE feature, int value) {
  // The result is ignored: the event is raised even when the value stays the same.
  store(feature, value);
  // A feature and the event that reports it share their bit.
  raise(static_cast<QelDeviceEvtE>(feature), value);
}

void Device::raise(QelDeviceEvtE event, int value) {
  // Read before the listener is locked, so that onEvent() runs outside the access to the state.
  const int registered = state.read([](const State& s) { return s.registeredEvents; });
  const std::lock_guard lock(mListenerMutex);
  if (mListener && (registered & event) != 0) mListener->onEvent(event, value, 0, nullptr);
}

int Device::feature(unsigned feature) const {
  return state.read([&](const State& s) {
    const auto entry = s.features.find(feature);
    return entry == s.features.end() ? -1 : entry->second;
  });
}

void Device::turn(int orientation) {
  // Asking for the orientation that the phone already has reports nothing.
  if (!store(QEL_FEATURE_FB_ORIENTATION, orientation)) return;
  const auto [delay, reported] =
      state.read([](const State& s) { return std::pair(s.turnReportDelay, s.reportsTurns); });
  if (!reported) return;
  if (delay.count() == 0) return raise(QEL_FB_ORIENTATION_EVT, orientation);

  const std::lock_guard lock(mReportMutex);
  mReports.push_back(Clock::now() + delay);
  // The new thread blocks on mReportMutex until this function returns, and then finds the due time
  // in the queue.
  if (!mReporter.joinable()) mReporter = std::thread([this] { reportTurns(); });
  mReportsChanged.notify_one();
}

void Device::reportTurns() {
  std::unique_lock lock(mReportMutex);
  while (!mStopReporting) {
    if (mReports.empty()) {
      mReportsChanged.wait(lock);
    } else if (const Clock::time_point due = mReports.front(); Clock::now() < due) {
      mReportsChanged.wait_until(lock, due);
    } else {
      mReports.pop_front();
      // The library may ask for another turn from within the event, and turn() takes this mutex to
      // queue a delayed report. Holding it here would deadlock.
      lock.unlock();
      // Where the phone stands now, which a later turn may have changed.
      raise(QEL_FB_ORIENTATION_EVT, feature(QEL_FEATURE_FB_ORIENTATION));
      lock.lock();
    }
  }
}

bool Device::store(unsigned feature, int value) {
  if (feature == QEL_FEATURE_FB_ORIENTATION) {
    // Done before the state is updated, and also when the value is unchanged. Any value but
    // portrait makes the screen landscape.
    Screen::instance().setPortrait(value == QEL_FB_ORIENTATION_PORTRAIT);
  }
  return state.update([&](State& s) {
    const auto [entry, added] = s.features.try_emplace(feature, value);
    // A feature that was missing counts as changed. Otherwise the old value decides: 1 over 0
    // gives true, 1 over 1 gives false.
    return added || std::exchange(entry->second, value) != value;
  });
}

}  // namespace sim
