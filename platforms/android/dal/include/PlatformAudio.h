#pragma once

#include <atomic>

#include "Callback.h"
#include "QelTypes.h"

struct QelAudioStreamConfig;

// The bridge to the phone's audio service. Its server end, the thread "AudioServer", takes the
// phone's playback; its client end, "AudioClient", answers requests for microphone audio.
//
// Thread-safe. This object is only a handle and is never freed, so a host may use a pointer from
// getInstance() even while the library is being deinitialised: without a bridge, calls do nothing.
class PlatformAudio {
 public:
  // Null outside the library's init and deinit.
  QEL_EXPORT static PlatformAudio* getInstance();

  // During a call the phone's audio is dropped and the client end is not started. Ending the call
  // restarts nothing.
  QEL_EXPORT void setCallActive(QEL_FLAG active);
  // Stops the client end, which takes up to a second when the audio service does not answer.
  QEL_EXPORT void pauseClient();
  // Starts the client end again for the session that it served, if that is still running.
  QEL_EXPORT void resumeClient();

  // The library's own, and not exported.

  class End;
  class Server;
  class Client;
  class CallEventCallback;

  static PlatformAudio* createInstance();
  // Stops both ends, without telling the host's device manager.
  static void releaseInstance();

  // `cb` receives the events of PlatformAudioEvents.h on the end's thread, until the stop returns.
  // A stop waits for that thread.
  int startServer(Callback* cb, int payloadType);
  void stopServer();
  int startClient(Callback* cb, int payloadType);
  void stopClient();

  // Send to the audio service unasked. `buf` holds RTP payload, and is changed.
  void clientSendData(void* buf, int len, const QelAudioStreamConfig* phoneFormat);
  // A payload type other than the client end's is adopted, and silence sent in place of `buf`.
  void clientSendData(void* buf, int len, int payloadType, const QelAudioStreamConfig* phoneFormat);
  void clientSendSilence(int len);

 private:
  PlatformAudio() = default;

  static std::atomic<PlatformAudio*> mSelf;
};
