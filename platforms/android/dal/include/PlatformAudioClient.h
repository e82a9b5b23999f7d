#pragma once

#include "PlatformAudioEnd.h"

// The thread "AudioClient": answers the audio service's requests for microphone audio from the
// client session. It reconnects when the service hangs up, but not after a connect has failed.
//
// Thread-safe. The thread takes leaf locks only, so it may be joined under any other.
class PlatformAudio::Client final : public PlatformAudio::End {
 public:
  explicit Client(const std::atomic<bool>& isCallActive);
  ~Client() override;

  int start(Callback* cb, int payloadType);
  void stop();
  // As stop(), without telling the host.
  void release();
  void pause();
  void resume();

  // None waits for a service that has stopped reading. `buf` holds RTP payload, and is changed.
  void sendData(char* buf, int len, const QelAudioStreamConfig& phoneFormat);
  void sendData(char* buf, int len, int payloadType, const QelAudioStreamConfig& phoneFormat);
  void sendSilence(int len);

 private:
  enum class Next { kGoOn, kReconnect, kExit };

  void finish() REQUIRES(mControlMutex);
  bool initConverter(int payloadType, const QelAudioStreamConfig& phoneFormat);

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

  PlatformMutex mControlMutex{lock_order::kAudioClientControl};
  // Changes only while the thread is not running, and survives a pause.
  Callback* mClientExternalCb = nullptr;
  const std::unique_ptr<const Frame> m_pSilenceBuf;
  // The thread's.
  const std::unique_ptr<Frame> m_pDataBuf;
};
