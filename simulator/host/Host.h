#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CommonAPIService.h"
#include "Device.h"
#include "ITmsInterface.h"
#include "Listener.h"
#include "Monitor.h"
#include "TmCtxInfo.h"

namespace sim {

// A host application in small: it uses nothing but the library's exported interface.
//
// One exists at a time. The life-cycle calls are for one thread; the rest is thread-safe.
class Host {
 public:
  using Handler = std::function<void(int evt, void* data)>;

  struct Options {
    std::string address = "127.0.0.1";  // the phone's, for VNC and RTP
    uint16_t port = 0;
    // Called first for each eTmsHostEvents and each eCommonApiEvents, on the library's thread.
    Handler onEvent;
    Handler onServiceEvent;
    // Called first in each call of the library into the host's timer.
    std::function<void()> onTimerCall = [] {};
  };

  // How often each event has come.
  using Counts = Monitor<std::map<int, int>>;

  Host(Device& device, Options options);
  explicit Host(Device& device) : Host(device, Options()) {}
  // Deinitialises first, if need be.
  ~Host();

  ITmsInterface& library() { return *mLibrary; }
  static CommonAPIService& service() { return *CommonAPIService::getInstance(); }

  // Each gives its command and returns whether that completed. A start also lets head units in.
  bool init();
  // Hands the library a device manager and a timer, and gives init without waiting for its outcome.
  void beginInit();
  bool start(eTmsStartMode mode = TMS_START_NORMAL);
  bool stop();
  bool deinit();
  // Gives a command and returns the next event that completes or fails one; 0 when none came.
  int outcomeOf(const std::function<void()>& command);

  uint16_t port() { return mLibrary->getVncServerPort(); }

  // The head unit hears of it now, or when one connects.
  void setForegroundApp(const TmCtxInfo& app);
  void sayByeBye();

  // Waits until there is a head unit's connection, or until there is none.
  [[nodiscard]] bool awaitHeadUnit(bool present) const { return mHeadUnitPresent.waitFor(present); }

  // Makes the key pair for content attestation, and returns its public half.
  static std::vector<uint8_t> createAttestationKey();

  Counts events;
  Counts serviceEvents;

 private:
  class Forwarder : public Callback {
   public:
    explicit Forwarder(Handler handler) : mHandler(std::move(handler)) {}
    int cb(int evt, void* data) override;

   private:
    const Handler mHandler;
  };

  void onEvent(int evt, void* data);
  void onServiceEvent(int evt, void* data);
  void onDesktop(Listener* desktop);

  Device& mDevice;
  const Options mOptions;
  Forwarder mCallback;
  Forwarder mServiceCallback;
  Recorder<int> mOutcomes;
  Monitor<bool> mHeadUnitPresent;

  // Held while the desktop is called, so that its withdrawal waits for the call.
  std::mutex mDesktopMutex;
  Listener* mDesktop = nullptr;
  TmCtxInfo mForegroundApp{};

  ITmsInterface* const mLibrary;
};

// The interface takes its texts as unsigned char*, and only reads them.
inline unsigned char* hostText(const char* text) {
  return reinterpret_cast<unsigned char*>(const_cast<char*>(text));
}

}  // namespace sim
