#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "ByteReader.h"
#include "PlatformAudio.h"
#include "PlatformMutex.h"
#include "PlatformThread.h"
#include "TMMediaConverter.h"

// What the two ends of the audio bridge have in common: a thread, its connection to the audio
// service and a converter, and the start and stop of that thread.
class PlatformAudio::End : public PlatformThread, public PlatformRunnable {
 public:
  // What an end logs as it starts and stops.
  struct Texts {
    const char* startName;
    const char* notWaiting;
    const char* waiting;
    const char* stopped;
  };

  // These wait for the thread, and route the audio at the host.
  int start(Callback* cb, int payloadType) REQUIRES(!mControlMutex) REQUIRES(!mEndMutex);
  void stop() REQUIRES(!mControlMutex) REQUIRES(!mEndMutex);
  // As stop(), without telling the host.
  void release() REQUIRES(!mControlMutex) REQUIRES(!mEndMutex);

  // Acts on one message of the audio service, and may overwrite it. For the end's own thread, or
  // any one thread while that is not running.
  void handleAudioSubSystemEvents(char* message, int length);

 protected:
  static constexpr int kNoDescriptor = -1;
  // The id and 12 bytes that are not read.
  static constexpr int kMessageHeaderBytes = 16;
  // How long the thread waits for the audio service before it looks at mStop again.
  static constexpr std::chrono::seconds kStopPollPeriod{1};

  using Frame = std::array<char, AUDIO_BUFFER_MAX_LEN>;
  enum class Step { kSocket, kBind, kConnect };
  enum class Readiness { kFailed, kWithoutThread, kReady };

  // The socket names are relative to the audio service's folder.
  End(const char* threadName, const char* ownSocket, const char* serviceSocket, const Texts& texts,
      LockRank controlRank, const std::atomic<bool>& isCallActive);

  int startLocked(Callback* cb, int payloadType) REQUIRES(mControlMutex) REQUIRES(!mEndMutex);
  // Stops and joins the thread.
  void finishLocked() REQUIRES(mControlMutex) REQUIRES(!mEndMutex);

  // For the thread.
  bool connectToService() REQUIRES(!mEndMutex);
  void disconnect() REQUIRES(!mEndMutex);
  int receive(Frame& message) const;

  bool setUpConverter(const QelAudioStreamConfig& in, const QelAudioStreamConfig& out);
  bool isConverterFor(const QelAudioStreamConfig& in, const QelAudioStreamConfig& out) const;

  const std::atomic<bool>& mIsCallActive;
  std::atomic<int> mPayloadType = PAYLOAD_L16_STEREO_48K;
  std::unique_ptr<TMMediaConverter> m_pConverter;
  std::unique_ptr<Frame> m_pConvertBuf;

  // Held while the thread starts and stops. The two ends' stand apart in the lock order: a host
  // takes the client's under the common API service's mutex, and the server's is above that.
  PlatformMutex mControlMutex;
  // Changes only while the thread is not running.
  Callback* mExternalCb = nullptr;
  std::atomic<bool> mStop = false;
  std::atomic<bool> mThreadEnded = true;
  // Only the thread opens and closes descriptors, and does so under this mutex. Other threads hold
  // it while they use one, so that its number cannot be reused meanwhile.
  PlatformMutex mEndMutex{lock_order::kAudioEnd};
  std::atomic<int> mLocalSockFd = kNoDescriptor;

 private:
  void run() final;
  bool connectSocket(int descriptor);
  int startThread();
  // Joins the thread, if there is one, and clears mStop.
  void joinEnd();

  // Has the host route the end's audio, or stop.
  virtual void route(bool on) = 0;
  // Sets the end up for the payload type before its thread starts.
  virtual Readiness prepare(int payloadType) REQUIRES(mControlMutex) = 0;
  // Has a thread that is waiting look at mStop.
  virtual void wake() REQUIRES(mControlMutex) REQUIRES(!mEndMutex) = 0;

  // The thread's body.
  virtual void serve() = 0;
  // Returns false for an id that does not belong on this end's socket. The other end's messages are
  // refused too: their handlers take locks that this thread must not wait for.
  virtual bool handleMessage(uint32_t id, ByteReader& fields, char* message) = 0;
  virtual void logFailure(Step step) const = 0;

  const Texts mTexts;
  const std::string mOwnPath;
  const std::string mServicePath;
};
