#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "CallbackProxy.h"
#include "Listener.h"
#include "MessageAssembler.h"
#include "PlatformSocket.h"
#include "QelTimer.h"
#include "QelVncSrvConfig.h"
#include "RfbProtocol.h"
#include "TMContentAttestation.h"
#include "VNCSocketReader.h"

class TMVNCConnection;
class TmServerDesktop;
struct QeldisplayUpdate;

// What a connection tells its controller. The data is the connection unless noted.
enum eVncConnEvents : int {
  VNC_CONN_RELEASE_OTHERS = 0,
  VNC_CONN_BYE_BYE_DONE = 1,  // asks for release; on any thread
  VNC_CONN_AUDIO_BLOCKED = 2,
  VNC_CONN_AUDIO_UNBLOCKED = 3,
  VNC_CONN_FRAMEBUFFER_BLOCKED = 4,     // the application id, in the pointer
  VNC_CONN_TERMINATE_TOP_APP = 5,       // null
  VNC_CONN_REGISTER_APPCNTXT_INFO = 6,  // the desktop's Listener, or null
  VNC_CONN_FAILED = 7,                  // asks for release
};

// A socket's events, each with the chunk that the reader made of it.
class VNCConnCallback : public CallbackProxy<TMVNCConnection, EveryEventCarries<VNCClientInfo>> {
 public:
  // Beside the socket's events, with no data: a send broke off in the middle of a message.
  static constexpr int kSendTorn = 8;

  void setVNCConnection(TMVNCConnection* connection) { attach(connection); }
  void resetVNCConnection() { detach(); }

 private:
  void deliver(TMVNCConnection& connection, int evt, void* data) override;
};

// One head unit's RFB session, from the accepted socket to its release, and the only sender to that
// socket.
//
// It is built and started, and it receives, on the core task. Any thread may send it the events of
// handleEvents() for as long as its desktop exists. It never deletes itself: it asks its controller
// to, which must do so outside the call that asks.
class TMVNCConnection final : public Listener, public RfbProtocol {
 public:
  enum class State { kNone, kVersion, kSecurity, kInitialisation, kConnected, kStop };

  static constexpr uint32_t kMaxCutTextBytes = 1 << 20;
  // From the accept to the first ClientDisplayConfiguration.
  static constexpr int kHandshakeTimeoutMs = 10'000;

  // `controller` gets eVncConnEvents from inside the constructor until inside the destructor.
  TMVNCConnection(OwnedSocket sock, const PlatformSocketAddr& addr, Listener* controller,
                  const QelVncSrvConfig& cfg);
  // Waits for every thread that is using the connection, so the caller holds no lock of theirs.
  ~TMVNCConnection() override;

  // Starts the desktop and the reading, or asks for the release of a head unit that cannot be
  // served.
  void start() REQUIRES(!mSendMutex, !mStateMutex);
  void stop() REQUIRES(!mSendMutex, !mStateMutex);

  // Off, it fails the handshake's next send, and returns after a send already under way. A
  // connected head unit is not affected.
  void setVncEnable(QEL_FLAG enable) REQUIRES(!mSendMutex);
  State getState() const { return mEvt; }
  void InitFSM() {}

  // From the desktop and its parts: RFB_FRAME_BUFFER_UPDATE, TM_EVENT_MAPPING_MSG and
  // TM_DEVICE_STATUS_MSG to be sent, eTmNativeEvents to be passed on, and NATIVE_TERMINATE_VNC.
  // The poller's descriptor numbers go to mReader instead, so they are never mistaken for these.
  void handleEvents(int id, void* data) override REQUIRES(!mSendMutex, !mStateMutex);

 private:
  friend class VNCConnCallback;

  // Releases the connection for `reason` when its timer expires.
  class ByeByeTimerCallback final : public Callback {
   public:
    explicit ByeByeTimerCallback(eVncConnEvents reason = VNC_CONN_BYE_BYE_DONE) : mReason(reason) {}
    void setVncConnection(TMVNCConnection* connection) { mConnection = connection; }
    int cb(int evt, void* data) override;

   private:
    TMVNCConnection* mConnection = nullptr;
    const eVncConnEvents mReason;
  };

  // How far the connection has come in ending. It moves only by end(), and never back.
  enum class Ending : uint8_t {
    kNone,
    kDeaf,       // the head unit was refused or can no longer be answered: its input is ignored
    kByeBye,     // a ByeBye was sent or received: input is ignored and other sends held back
    kReleasing,  // the controller was asked to release it; from here on, it is not asked again
    kReleasingAfterByeBye,
  };
  enum class EndingStep : uint8_t { kIgnoreInput, kByeBye, kRelease };

  struct FailureTexts {
    const char* build;
    const char* send;
  };

  void configureSocket();
  // Takes `step` on any thread. False when it changes nothing, so that each happens once.
  bool end(EndingStep step);
  bool holdsSends() const;
  void enterState(State state, const char* step) REQUIRES(!mStateMutex);
  // The controller takes its list's lock, which ranks above both.
  void requestRelease(eVncConnEvents reason) REQUIRES(!mSendMutex, !mStateMutex);
  bool startReleaseTimer(int delayMs);
  void startHandshakeTimer();
  void stopTimer(QelTimer& timer, const char* name);

  // TMVNCConnectionReceiving.cpp. Whatever returns false here ends the connection.
  void onChunk(const VNCClientInfo& chunk) REQUIRES(!mSendMutex, !mStateMutex);
  bool ExecuteFSM(const VNCClientInfo* info) REQUIRES(!mSendMutex, !mStateMutex);
  bool ProcessRequest(ByteReader& chunk) REQUIRES(!mSendMutex, !mStateMutex);
  std::optional<size_t> messageLength();
  std::optional<size_t> connectedMessageLength();
  bool runStep() REQUIRES(!mSendMutex, !mStateMutex);
  int parseRfb(eRfbClientMsgs id, void* record);

  bool RfbNone() REQUIRES(!mSendMutex, !mStateMutex);
  bool RfbVersionNegotiation() REQUIRES(!mSendMutex, !mStateMutex);
  bool refuseVersion() REQUIRES(!mSendMutex);
  bool RfbSecurityNegotiation() REQUIRES(!mStateMutex) REQUIRES(!mSendMutex);
  bool RfbHandleSecurityType(uint8_t type) REQUIRES(!mStateMutex) REQUIRES(!mSendMutex);
  bool refuse(const char* reason, int releaseDelayMs, const char* timerFailure)
      REQUIRES(!mSendMutex);
  bool RfbInitialization() REQUIRES(!mSendMutex, !mStateMutex);

  bool RfbConnection() REQUIRES(!mSendMutex, !mStateMutex);
  bool handleRfbMessage(eRfbClientMsgs type) REQUIRES(!mSendMutex, !mStateMutex);
  bool handleExtensionMessage(eTmExtensionMsg type) REQUIRES(!mSendMutex, !mStateMutex);
  bool answerExtensionMessage(eTmExtensionMsg type, void* record)
      REQUIRES(!mSendMutex, !mStateMutex);
  void reportAudioBlocking(const TmAudioBlockingInfo& blocking);

  // TMVNCConnectionSending.cpp, on any thread.
  bool sendRfb(eRfbServerMsgs id, const void* record, FailureTexts failure) REQUIRES(!mSendMutex);
  bool sendRfb(eRfbServerMsgs id, const void* record) REQUIRES(!mSendMutex);
  bool sendExtension(eTmExtensionMsg type, const void* record) REQUIRES(!mSendMutex);
  bool sendDesktopRecord(eTmExtensionMsg type) REQUIRES(!mSendMutex);
  bool buildExtension(eTmExtensionMsg type, const void* record) REQUIRES(mSendMutex);
  bool sendStream(const uint8_t* buf, uint32_t len, int flags = 0) REQUIRES(!mSendMutex);
  bool sendStreamLocked(const uint8_t* buf, uint32_t len, int flags = 0) REQUIRES(mSendMutex);
  bool transmit(const uint8_t* buf, uint32_t len, int flags) REQUIRES(mSendMutex);
  bool checkConnected(const char* complaint) const;
  void sendByeBye() REQUIRES(!mSendMutex, !mStateMutex);
  bool transmitByeBye() REQUIRES(!mSendMutex);
  void sendUpdate(QeldisplayUpdate& update) REQUIRES(!mSendMutex) REQUIRES(!mStateMutex);
  bool sendAndAttest(const QeldisplayUpdate& update) REQUIRES(!mSendMutex) REQUIRES(!mStateMutex);
  void attestUpdate(const QeldisplayUpdate& update, TMContentAttestation& atStart)
      REQUIRES(mSendMutex) REQUIRES(!mStateMutex);
  bool sendCaResponse(const QeldisplayUpdate& update, const TMContentAttestation& attestation)
      REQUIRES(mSendMutex);
  TMContentAttestation copyAttestation() REQUIRES(!mStateMutex);
  void notifyAttestation(eContentAttEvents evt, void* data) REQUIRES(!mStateMutex);
  void notifyAttestationLocked(eContentAttEvents evt, void* data) REQUIRES(mStateMutex);

  Listener* const m_pVncController;
  const OwnedSocket m_pClientSock;
  const PlatformSocketAddr mClientAddr;
  const ProxyPtr<VNCConnCallback> mConnCb;
  VNCSocketReader mReader;

  // Never held across a send, so that input does not wait for a frame.
  PlatformMutex mStateMutex{lock_order::kConnectionState};
  std::atomic<State> mEvt = State::kNone;  // written under mStateMutex
  const std::unique_ptr<TMContentAttestation> m_pContentAtt GUARDED_BY(mStateMutex);

  std::atomic<QEL_FLAG> mVncEnable = QEL_TRUE;
  std::atomic<Ending> mEnding = Ending::kNone;
  std::atomic<bool> mClientExpectsByeBye = false;

  // Makes building a message and sending it one step. The socket is closed under it.
  PlatformMutex mSendMutex{lock_order::kConnectionSend};
  uint8_t m_pSendBuf[kSendBufferBytes] GUARDED_BY(mSendMutex) = {};
  uint32_t mSendLen GUARDED_BY(mSendMutex) = 0;
  // The last send gave up without getting a byte out.
  std::atomic<bool> mStalled = false;

  // The core task's.
  RfbVersionInfo mRfbVersion{3, 8};
  const uint8_t mSecurityMask = RFB_SECURITY_MASK_NONE;
  MessageAssembler mMessage;
  bool mVersionNewlineDue = false;

  ByeByeTimerCallback mByeByeTimerCb;
  QelTimer mByeByeTimer;
  // Until the first ClientDisplayConfiguration, so that a peer that says nothing, or says it too
  // slowly, cannot keep the only place from every head unit.
  ByeByeTimerCallback mHandshakeTimerCb{VNC_CONN_FAILED};
  QelTimer mHandshakeTimer;
  // Built last and destroyed first: its threads and the host use all of the above.
  std::unique_ptr<TmServerDesktop> m_pServerDesktop;
};
