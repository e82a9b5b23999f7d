#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "CallbackProxy.h"
#include "Listener.h"
#include "MediaTypes.h"
#include "PlatformSocket.h"
#include "QelTimer.h"
#include "Rtp.h"
#include "RtpClock.h"
#include "TMMediaBuffer.h"

class PlatformAudio;
class TMMediaSession;
struct PlatformAudioGetData;
struct PlatformAudioMediaData;

// A session's messages on the "MediaManager" task.
enum eMediaSessionTaskEvents : int {
  TMMEDIA_SESSION_START_EVT = 0,
  TMMEDIA_SESSION_STOP_EVT = 1,
  TMMEDIA_SESSION_RESTART_MARKER_TIMER_EVT = 4,
  TMMEDIA_SESSION_RESTART_NO_DATA_TIMER_EVT = 5,
  TMMEDIA_SESSION_SERVER_ONE_BYTE_READ_EVT = 6,
  TMMEDIA_SESSION_CLIENT_RTP_READ_EVT = 7,  // the length of the datagram in the receive buffer
  // A client's packet was of another payload type.
  TMMEDIA_SESSION_PAYLOAD_TYPE_CHANGED_EVT = 8,
};

// To a session's cb(), beside the audio bridge's events: sends the end marker at once.
inline constexpr int TMMEDIA_SESSION_SEND_END_MARKER = 257;

class MediaSessionCallback : public CallbackProxy<TMMediaSession> {
 public:
  void setMediaSession(TMMediaSession* session);
  void resetMediaSession();

 private:
  void deliver(TMMediaSession& session, int evt, void* data) override;
};

// One RTP stream over UDP between the phone and the head unit. It is started and stopped once, on
// the "MediaManager" task, within a delivery of its proxy; every message posted for it runs there.
//
// A server session sends on the "AudioServer" thread what the audio bridge captures. A client
// session fills its jitter buffer on the poller's thread, and "AudioClient" drains it. Either takes
// datagrams from one IP address only: the head unit's as the host gave it, or else that of the
// first valid datagram.
class TMMediaSession final : public Listener, public Callback {
 public:
  explicit TMMediaSession(MediaDirectionE dir);
  // Only for a session that was never started, or has been stopped or released.
  ~TMMediaSession() override;

  // For the media manager, whose header says under which locks each may be called.

  int createSession(TMMediaSession* session);
  int enableSession(Callback& cb, MediaSessionHandle handle, const MediaParamsTag& params);
  int disableSession();
  // Stops the session on this thread, unreported, and drops the messages still queued for it.
  int releaseSession() REQUIRES(!mSendMutex);
  void setRemoteSocket(const PlatformSocketAddr& address) { mRemoteAddr = address; }

  // These have nothing to do.
  int initSession();
  int setSessionParams();
  int pauseSession();
  int deleteSession();
  void sendStream();

  // The poller's read events, on its thread.
  void handleEvents(int fd, void* data) override;
  // The audio bridge's events.
  int cb(int evt, void* data) REQUIRES(!mBlockMutex, !mPlayingMutex, !mSendMutex) override;

  // Sending; thread-safe.

  void setBlockAudio(QEL_FLAG block) REQUIRES(!mBlockMutex, !mPlayingMutex) REQUIRES(!mSendMutex);
  // Whether audio is dropped: blocked, with no context information to tell the head unit what it
  // is.
  QEL_FLAG getBlockAudio() REQUIRES(!mBlockMutex);
  QEL_FLAG getSilentPacketStatus() REQUIRES(!mBlockMutex);
  void packetizeAndSend(const char* data, int len, int evt) REQUIRES(!mSendMutex);
  void sendEmptyPacketMarkerSet() REQUIRES(!mSendMutex);
  void setEmptyPacket() REQUIRES(!mSendMutex);
  uint32_t getSenderTimeStamp() REQUIRES(!mSendMutex);

  // Receiving; neither needs the socket.

  // For the start. Builds the buffers for this payload type and the parameters' MPL and IPL, and
  // takes the packets of that type from then on.
  [[nodiscard]] bool prepareReceiving(int payloadType);
  // For the poller's thread, or one that stands in for it (TMMediaMngr::PollerThreadStandIn).
  // Returns whether the datagram was a valid packet.
  bool receivePacket(const uint8_t* datagram, size_t length);

  // The setters are for before the start.

  void setMediaDir(MediaDirectionE dir);
  MediaDirectionE getMediaDir() const;
  void setSessionId(int id);
  int getSessionId() const;
  void setMpl(int mpl);
  int getMpl() const;
  void setIpl(int ipl);
  int getIpl() const;
  void setHostRTPPort(unsigned port);
  unsigned getHostRTPPort() const;
  void setTargetRTPPort(unsigned port);
  unsigned getTargetRTPPort() const;
  void setHostRTCPPort(unsigned port);
  unsigned getHostRTCPPort() const;
  void setTargetRTCPPort(unsigned port);
  unsigned getTargetRTCPPort() const;
  const char* getHostIP() const;
  const char* getTargetIP() const;
  int getMediaType() const;
  // These three only log.
  void setHostIP(const char* ip);
  void setTargetIP(const char* ip);
  void setMediaType(int type);

 private:
  friend class MediaSessionCallback;

  // A one-shot timer that is its own expiry callback.
  class Timer : public Callback {
   public:
    void stop();
    void restart();
    virtual void start() = 0;

   protected:
    explicit Timer(const char* name) : mName(name) {}
    void arm(int ms);

   private:
    const char* const mName;
    QelTimer mTimer;
  };

  // Empties a jitter buffer that has not reached its playout level in time.
  class ClientNoDataTimer final : public Timer {
   public:
    explicit ClientNoDataTimer(TMMediaBuffer& buffer);
    void start() override;
    int cb(int evt, void* data) override;

   private:
    TMMediaBuffer& mBuffer;
  };

  // Sends the end marker unless audio is blocked. No session creates one: its callback takes locks
  // that lie above the timer service's.
  class ServerMakerBitTimer final : public Timer {
   public:
    explicit ServerMakerBitTimer(TMMediaSession& session);
    void start() override;
    int cb(int evt, void* data) override;

   private:
    TMMediaSession& mSession;
  };

  enum class Phase { kNew, kStarted, kStopped };

  bool isClient() const { return (mDirection & MEDIA_DIRECTION_CLIENT) != 0; }
  bool isServer() const { return !isClient() && (mDirection & MEDIA_DIRECTION_SERVER) != 0; }

  int post(eMediaSessionTaskEvents evt);
  void handleTaskEvent(int evt, void* data) REQUIRES(!mSendMutex);
  void report(eMediaSessionEvents result);
  bool start();
  bool startAsClient();
  bool startAsServer();
  bool openSocket();
  bool joinPoller();
  void leavePoller();
  bool startAudioServer();
  bool startAudioClient(int payloadType);
  bool stop() REQUIRES(!mSendMutex);

  void readFrmSocket();
  void readAddressByte();
  void readPacket();
  bool acceptsSender(const PlatformSocketAddr& sender) const;
  int64_t payloadLimit(int payloadType) const;
  int keptPayloadBytes(uint32_t payloadBytes, int payloadType) const;
  bool changePayloadType(int payloadType);
  void askForClientEnd(int payloadType);
  void followPayloadType();
  bool buildReceiveBuffers(int payloadType);
  int streamPayloadtypeChanged(int payloadType);
  void serveDataRequest(PlatformAudioGetData& request);

  void sendFrame(const PlatformAudioMediaData* frame, int evt)
      REQUIRES(!mBlockMutex, !mPlayingMutex) REQUIRES(!mSendMutex);
  QEL_FLAG isBlocked() REQUIRES(mBlockMutex);
  void endStream() REQUIRES(!mPlayingMutex) REQUIRES(!mBlockMutex, !mSendMutex);
  void setExtension(int evt) REQUIRES(mSendMutex);
  bool sendPacket(const char* payload, int len, uint32_t ts) REQUIRES(mSendMutex);

  static std::atomic<uint8_t> mTotalSessions;

  // Set before the start is posted.
  PlatformAudio* const mPlatformAudio;
  int mSessionId;
  MediaDirectionE mDirection = MEDIA_DIRECTION_NONE;
  MediaParamsTag mParams;
  Callback* mSessionCb = nullptr;
  MediaSessionHandle mSessionHandle = nullptr;
  ProxyPtr<MediaSessionCallback> mProxy;

  // Changed by the start and the stop only.
  Phase mPhase = Phase::kNew;
  PlatformSocket mSocket;
  PlatformSocketAddr mLocalAddr;
  bool mIsPolled = false;
  std::optional<ClientNoDataTimer> mNoDataTimer;
  std::optional<ServerMakerBitTimer> mMarkerTimer;

  // The poller's thread changes it while others send, so they work on a copy.
  PlatformSocketAddr mRemoteAddr;

  // Set by the start and the poller's thread; the senders read it.
  std::atomic<bool> mIsRemoteKnown = false;
  // The poller thread's, while the socket is polled.
  std::optional<Rtp> mReceivingRtp;
  std::unique_ptr<uint8_t[]> mReceiveBuffer;
  size_t mReceiveBufferBytes = 0;
  TMMediaBuffer mJitterBuffer;
  static constexpr int kNoPayloadType = -1;
  // What the jitter buffer is built for.
  int mStreamPayloadType = kNoPayloadType;
  // What the client end is set up for, which the task changes; and the type that the latest packet
  // asked the end for, until the task has tried it.
  std::atomic<int> mEndPayloadType = kNoPayloadType;
  std::atomic<int> mNextPayloadType = kNoPayloadType;

  // Taken in this order, and before the common API service's mutex.
  PlatformMutex mBlockMutex{lock_order::kMediaBlock};
  PlatformMutex mPlayingMutex ACQUIRED_AFTER(mBlockMutex){lock_order::kMediaPlaying};
  PlatformMutex mSendMutex ACQUIRED_AFTER(mPlayingMutex){lock_order::kMediaSend};
  QEL_FLAG mBlocked GUARDED_BY(mBlockMutex) = QEL_FALSE;
  // Whether the head unit has been sent audio that no end marker has closed.
  bool mPlaying GUARDED_BY(mPlayingMutex) = false;
  RtpClock mClock GUARDED_BY(mSendMutex);
  // Both are set up before the start is posted, and used under mSendMutex after.
  std::optional<Rtp> mSendingRtp;
  int mPacketLimit = 0;
};
