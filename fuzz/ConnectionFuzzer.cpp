// A head unit's whole connection: any bytes, cut anywhere, through the desktop to input and encoded
// updates, while things happen on the phone.

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "CommonAPIService.h"
#include "FuzzPlatform.h"
#include "Screen.h"
#include "TMVNCController.h"
#include "TMVNCManager.h"
#include "TmCtxInfo.h"
#include "TmDesktopHostEvents.h"
#include "TmsDapCrypto.h"

namespace {

using namespace connection;
using Format = sim::Screen::Format;

// Both sides matter to the rectangle in kDraw, whose first and third numbers add up to at most 7 +
// 11 = 18.
constexpr sim::Size kPanel{18, 32};
constexpr Format kPanelFormats[] = {Format::kXrgb32, Format::kXbgr32, Format::kRgb16};
constexpr uint32_t kOrientations[] = {QEL_FB_ORIENTATION_LANDSCAPE, QEL_FB_ORIENTATION_PORTRAIT};
constexpr uint32_t kEncodingModes = 3;

// One end of a socket pair, from which the poller reads and discards whatever arrives.
class DrainedSocket : public Listener {
 public:
  // The other end is the caller's.
  explicit DrainedSocket(OwnedSocket& other) {
    // Until it is registered, the object is touched by one thread only. Registering comes last
    // because the poller may call handleEvents() from then on, and that uses mDescriptor, mSocket
    // and `reads`.
    int pair[2];
    FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
    mSocket.reset(new PlatformSocket(mDescriptor = pair[0]));
    other.reset(new PlatformSocket(pair[1]));
    FUZZ_CHECK(poller().addEvtHandler(mSocket.get(), this) == QEL_SUCCESS);
  }

  // Runs before the members are destroyed, so the poller lets go of the handler while mSocket
  // still exists. After an end of stream this is the second removal.
  ~DrainedSocket() override { poller().removeEvtHandler(mSocket.get(), this); }

  // Returns when the other end has read all of it, or has been closed.
  void deliver(const sim::Bytes& bytes) const {
    // With MSG_NOSIGNAL a closed peer gives an error here rather than a SIGPIPE that would end the
    // process.
    if (::send(mDescriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return;
    // SIOCOUTQ counts what the peer has not yet taken from its queue. Closing the peer empties
    // that queue, so the loop ends in that case too.
    int unread = 0;
    while (ioctl(mDescriptor, SIOCOUTQ, &unread) == 0 && unread > 0) std::this_thread::yield();
  }

  // Runs on the poller's thread and reads once per call, at most 16384 bytes.
  void handleEvents(int /*descriptor*/, void* /*data*/) override {
    uint8_t discarded[16384];
    const ssize_t count = recv(mDescriptor, discarded, sizeof discarded, MSG_DONTWAIT);
    // Zero is the end of the stream. A socket in that state stays readable, so it would be
    // reported again and again if the handler were left in place.
    if (count == 0 || (count < 0 && errno != EAGAIN)) {
      poller().removeEvtHandler(mSocket.get(), this);
    }
    // Counts calls, not bytes: a call that found nothing or the end of the stream counts too.
    // Phone::settle() relies on this to see that the poller has come round.
    reads.update([](int& soFar) { ++soFar; });
  }

  sim::Monitor<int> reads;

 private:
  static PlatformNwkPoller& poller() { return *PlatformNwkPoller::getInstance(); }

  // The descriptor under mSocket, kept for the raw socket calls.
  int mDescriptor;
  OwnedSocket mSocket;
};

// The phone and its host, around one connection.
class Phone {
 public:
  // The screen and the device outlive a Phone, so whatever the previous script left in them is
  // reset before a connection can look at it.
  explicit Phone(const Script& script) {
    screen().reset({kPanel, choose(kPanelFormats, script.settings[kPanelFormat]), /*paced=*/false});
    device().state.update([](auto& state) { state.features = sim::Device::State().features; });
    CommonAPIService::createInstance()->registerCb(&mServiceCb);

    // Any byte gives a valid choice: an encoding mode of 5 becomes 5 % 3 = 2.
    const QelVncSrvConfig config{choose(kOrientations, script.settings[kOrientation]),
                                 script.settings[kEncodingMode] % kEncodingModes};
    // The lambda uses the local `config` by reference, so it has to finish before the constructor
    // returns. Afterwards mPhoneEnd has been moved from, and only mCar's end remains here.
    runOn(*TMVNCManager::getVNCCoreTask(), [&] {
      mController.createClientConnection(std::move(mPhoneEnd), {}, config, &mControllerCb);
    });
  }

  // Releasing the clients leaves work to other threads, so settle() comes before the checks. By
  // then the desktop must have been withdrawn and its display objects returned. The records are
  // emptied last, so that the next script starts with none.
  ~Phone() {
    mController.releaseAllClients();
    settle();
    FUZZ_CHECK(!mDesktop);
    FUZZ_CHECK(screen().activity.get().displayObjects == 0);
    CommonAPIService::releaseInstance();
    device().keys.take();
    device().pointers.take();
    device().touches.take();
    device().stillsFetched.take();
  }

  bool isConnected() const { return mController.getConnetedClientCount() > 0; }

  // The action comes first, so the bytes meet a phone that has already changed. An action byte of
  // 14 becomes 14 % 13 = 1, which is kDraw.
  void perform(const Script::Step& step) {
    act(static_cast<Action>(step.action % kActionCount), step.value);
    mCar.deliver(step.bytes);
    settle();
  }

 private:
  static sim::Screen& screen() { return sim::Screen::instance(); }
  static sim::Device& device() { return platform().device; }
  static CommonAPIService& service() { return *CommonAPIService::getInstance(); }

  // Lets the threads, in the order in which a message passes them, finish with what they have.
  // "DISPLAY_REFRESH" is left to race with the next step.
  void settle() {
    // Read before the probe byte is sent; read afterwards, the count might already include that
    // byte, and the wait would be for a read that never comes.
    const int reads = mPollerProbe.reads.get();
    FUZZ_CHECK(mProbeEnd->sendStream("!", 1, 0));
    FUZZ_CHECK(mPollerProbe.reads.waitFor(reads + 1));
    runOn(*TMVNCManager::getVNCCoreTask());
    // Again, for the host's answer to an offer that the message has caused.
    runOn(*TMVNCManager::getVNCCoreTask());
    runOn(*TMVNCManager::getVNCFBTask());
  }

  // One byte supplies all the arguments of an action, so the same bits often serve several of
  // them.
  void act(Action action, uint8_t value) {
    const bool on = value % 2 != 0;
    switch (action) {
      case kDraw:
        // For 77 the rectangle is {5, 2, 1, 3}. The largest values are 7, 7, 11 and 5, which keeps
        // it within kPanel.
        return screen().draw([value](sim::Picture& picture) {
          picture.fill({value % 8, value / 32, 1 + value % 11, 1 + value % 5}, value * 0x030507);
        });
      case kEncodeH264:
        return screen().pushH264(sim::Bytes(value, value), value % 4);
      case kTurn:
        // The screen turns before the change is announced, so whoever reacts to the event finds it
        // turned.
        screen().setPortrait(on);
        return device().change(QEL_FEATURE_FB_ORIENTATION,
                               on ? QEL_FB_ORIENTATION_PORTRAIT : QEL_FB_ORIENTATION_LANDSCAPE);
      case kLock:
        return device().change(QEL_FEATURE_DEVICE_LOCK, on);
      case kInstall:
        return device().change(QEL_FEATURE_INSTALLING, value % 4);
      case kNightMode:
        return device().change(QEL_FEATURE_NIGHT_MODE, on);
      case kPresent:
        return device().raise(QEL_PRESENTATION_MODE_EVT, on);
      case kChangeApp:
        return changeApp({value, 0x80, 0x80, value, 0, 0, on});
      case kDescribeWindows:
        return describeWindow(value);
      case kAskForMicrophone:
        service().enableMicOnClient(on, value / 2 % 2);
        return;
      case kSwitchOrientation:
        service().switchFbOrientation(value % 4);
        return;
      case kSayByeBye:
        return tellDesktop(NATIVE_TERMINATE_VNC, nullptr);
      // perform() takes the action modulo kActionCount, so that value does not arrive from there.
      // It is listed because the switch has no default.
      case kNothing:
      case kActionCount:
        return;
    }
  }

  // Bits 0 and 1 give the window's third field, bit 2 the second argument and bit 3 the last. For
  // 13 these are 1, 1 and true.
  static void describeWindow(uint8_t value) {
    CommonAPIService::FbCntxtInfo_Tag window{1, 2, value % 4U, 0x80, 0x80, 0, {value, 1, 9, 2}};
    service().setFbCtxtInfo(window, value / 4 % 2, value / 8 % 2 != 0);
  }

  // The desktop gets a pointer to mApp, so the lock covers both the assignment and the call.
  // tellDesktop() locks again, which is why the mutex is recursive.
  void changeApp(const TmCtxInfo& app) {
    const std::lock_guard lock(mDesktopMutex);
    mApp = app;
    tellDesktop(DISPLAY_APP_CONTEXT_INFO, &mApp);
  }

  void tellDesktop(int evt, void* data) {
    const std::lock_guard lock(mDesktopMutex);
    if (mDesktop) mDesktop->handleEvents(evt, data);
  }

  // `data` is the desktop's listener, or null when it is withdrawn. A new desktop is told the
  // current app at once, since that may have been set before it registered; with null,
  // tellDesktop() does nothing.
  void onControllerEvent(int evt, void* data) {
    if (evt != VNC_CTRL_REGISTER_APPCNTXT_INFO) return;
    const std::lock_guard lock(mDesktopMutex);
    mDesktop = static_cast<Listener*>(data);
    changeApp(mApp);
  }

  // Held while the desktop is called, so that its withdrawal waits.
  std::recursive_mutex mDesktopMutex;
  Listener* mDesktop = nullptr;
  TmCtxInfo mApp{};

  FunctionCallback mServiceCb{[](int, void*) {}};
  FunctionCallback mControllerCb{[this](int evt, void* data) { onControllerEvent(evt, data); }};
  // Has to be declared before mCar, whose constructor puts the other end of its pair here. The
  // same goes for mProbeEnd and mPollerProbe.
  OwnedSocket mPhoneEnd;
  DrainedSocket mCar{mPhoneEnd};
  OwnedSocket mProbeEnd;
  DrainedSocket mPollerProbe{mProbeEnd};
  // Declared last, so it is destroyed first, while the callbacks and sockets above still exist.
  TMVNCController mController;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform();
  FUZZ_CHECK(TMVNCManager::createInstance());
  FUZZ_CHECK(createTMAppKey() == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Script script = Script::parse(data, size);
  // Declared before `phone` and so destroyed after it, which keeps the log on during the
  // tear-down.
  const ScriptLog log(script);
  Phone phone(script);
  for (const Script::Step& step : script.steps) {
    // Once the connection has ended, the remaining steps are skipped, actions included.
    if (phone.isConnected()) phone.perform(step);
  }
  return 0;
}
