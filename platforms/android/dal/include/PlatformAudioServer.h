#pragma once

#include "PlatformAudioEnd.h"
#include "PlatformAudioEvents.h"

// The thread "AudioServer": converts the phone's playback to the payload format and hands it to the
// server session. It ends with its connection, and does not reconnect.
class PlatformAudio::Server final : public PlatformAudio::End {
 public:
  explicit Server(const std::atomic<bool>& isCallActive);
  ~Server() override;

  // These wait for the thread, and through it for the common API service's mutex.
  int start(Callback* cb, int payloadType);
  void stop();
  // As stop(), without telling the host.
  void release();

 private:
  void finish() REQUIRES(mControlMutex);
  bool initConverter(int payloadType);

  void serve() override;
  bool serveOnce(Frame& message);
  bool readMessage(Frame& message);
  bool handleMessage(uint32_t id, ByteReader& fields, char* message) override;
  void handleMediaData(ByteReader& fields, char* message);
  bool convert(PlatformAudioMediaData& frame);
  void logFailure(Step step) const override;

  // Not shared with the client end, whose mutex a host takes under the common API service's.
  PlatformMutex mControlMutex{lock_order::kAudioServerControl};
  PlatformMutex mMediaDataMutex ACQUIRED_AFTER(mControlMutex){lock_order::kAudioServerData};
  // Changes only while the thread is not running.
  Callback* mServerExternalCb = nullptr;
  std::atomic<int> mEventFd = kNoDescriptor;
};
