#pragma once

#include "PlatformAudioEnd.h"
#include "PlatformAudioEvents.h"

// The thread "AudioServer": converts the phone's playback to the payload format and hands it to the
// server session. It ends with its connection, and does not reconnect.
//
// Its start and stop wait for the thread, and through it for the common API service's mutex.
class PlatformAudio::Server final : public PlatformAudio::End {
 public:
  explicit Server(const std::atomic<bool>& isCallActive);
  ~Server() override;

 private:
  void route(bool on) override;
  Readiness prepare(int payloadType) override REQUIRES(mControlMutex);
  void wake() override REQUIRES(mControlMutex) REQUIRES(!mEndMutex);
  bool initConverter(int payloadType);

  void serve() override;
  bool serveOnce(Frame& message);
  bool readMessage(Frame& message);
  bool handleMessage(uint32_t id, ByteReader& fields, char* message)
      REQUIRES(!mMediaDataMutex) override;
  void handleMediaData(ByteReader& fields, char* message) REQUIRES(!mMediaDataMutex);
  bool convert(PlatformAudioMediaData& frame);
  void logFailure(Step step) const override;

  PlatformMutex mMediaDataMutex ACQUIRED_AFTER(mControlMutex){lock_order::kAudioServerData};
  std::atomic<int> mEventFd = kNoDescriptor;
};
