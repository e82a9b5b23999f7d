#pragma once

#include "PlatformAudioEnd.h"

// The thread "AudioClient": answers the audio service's requests for microphone audio from the
// client session. It reconnects when the service hangs up, but not after a connect has failed.
//
// Thread-safe. The thread takes leaf locks only, so it may be joined under any other. The callback
// survives a pause.
class PlatformAudio::Client final : public PlatformAudio::End {
 public:
  explicit Client(const std::atomic<bool>& isCallActive);
  ~Client() override;

  void pause() REQUIRES(!mControlMutex);
  void resume() REQUIRES(!mControlMutex);

  // None waits for a service that has stopped reading. `buf` holds RTP payload, and is changed.
  void sendData(char* buf, int len, const QelAudioStreamConfig& phoneFormat) REQUIRES(!mEndMutex);
  void sendData(char* buf, int len, int payloadType, const QelAudioStreamConfig& phoneFormat)
      REQUIRES(!mEndMutex);
  void sendSilence(int len) REQUIRES(!mEndMutex);

 private:
  enum class Next { kGoOn, kReconnect, kExit };

  void route(bool on) override;
  Readiness prepare(int payloadType) override REQUIRES(mControlMutex);
  void wake() override REQUIRES(mControlMutex) REQUIRES(!mEndMutex);
  bool initConverter(int payloadType, const QelAudioStreamConfig& phoneFormat) REQUIRES(!mEndMutex);
  bool initConverterLocked(int payloadType, const QelAudioStreamConfig& phoneFormat)
      REQUIRES(mEndMutex);

  void serve() override;
  Next serveOnce(Frame& message);
  Next readMessage(Frame& message);
  bool handleMessage(uint32_t id, ByteReader& fields, char* message) override;
  void handleDataRequest(ByteReader& fields);
  int getConvertedFrameLen(int len, const QelAudioStreamConfig& phoneFormat) const;
  int convert(char* buf, int len, const QelAudioStreamConfig& payload,
              const QelAudioStreamConfig& phoneFormat) REQUIRES(mEndMutex);
  int sendPacket(const char* bytes, int len) REQUIRES(mEndMutex);
  void logFailure(Step step) const override;

  const std::unique_ptr<const Frame> m_pSilenceBuf;
  // The thread's.
  const std::unique_ptr<Frame> m_pDataBuf;
};
