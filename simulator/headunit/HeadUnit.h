#pragma once

#include <deque>

#include "Attestation.h"
#include "ClientMessages.h"
#include "Monitor.h"
#include "ServerMessages.h"
#include "Socket.h"

namespace sim {

// The car's end of one RFB connection:
//
//   HeadUnit car(port);
//   car.negotiate();
//   car.fetchPicture();
//   car.send(msg::pointer(10, 20, 1));
//
// It has no thread and reads only when asked to. A step that fails or takes longer than the
// patience throws Failure. For one thread at a time, but one may send() while another receives.
class HeadUnit {
 public:
  struct Profile {
    // With kContext the phone holds the first update back until its host has named the application.
    std::vector<int32_t> encodings{encoding::kRaw, encoding::kMirrorLink, encoding::kContext,
                                   encoding::kDesktopSize};
    ClientDisplay display{};
    EventConfiguration events{};
    std::optional<PixelLayout> layout{};  // the phone's own, if none
  };

  // What the phone said of itself.
  struct Negotiation {
    ServerInit init;
    ServerDisplay display;
    EventConfiguration events;
    std::vector<EventMapping> mappings;
  };

  struct Attested {
    Update update;
    AttestationResponse response;
  };

  // Connects.
  explicit HeadUnit(uint16_t port, const std::string& address = kLoopback);

  void setPatience(std::chrono::milliseconds patience);
  Socket& socket() { return mSocket; }

  // The RFB 3.`minor` handshake, up to ServerInit.
  ServerInit handshake(int minor = 8, bool shared = true);
  // The handshake and the MirrorLink configuration. On return the phone has acted on all of it.
  Negotiation negotiate(const Profile& profile);
  Negotiation negotiate() { return negotiate({}); }

  // The handshake's answers one by one.
  std::string receiveVersion();
  Bytes receiveSecurityTypes();
  uint32_t receiveWord();  // the security type of 3.3, or a SecurityResult
  std::string receiveReason();
  ServerInit receiveServerInit();
  Bytes receiveBytes(size_t count);

  void send(const Bytes& bytes);
  // For bytes that the phone may hang up on.
  bool trySend(const Bytes& bytes) { return mSocket.send(bytes); }
  // Updates are decoded in the new format from now on, so none should be under way.
  void setPixelFormat(const PixelLayout& layout);
  // Asks for the whole picture.
  void requestUpdate(bool incremental = false);
  void tap(int x, int y);
  void pressKey(uint32_t symbol);

  // The next message, of whatever kind.
  ServerMessage receiveAny();

  // The next message of one kind. Those of other kinds are kept for later calls.
  template <class Message>
  Message receive() {
    return std::get<Message>(receiveFirst(is<Message>, nameOf(Message{})));
  }

  // Waits until the phone has read all that was sent so far. Returns the messages that came before
  // and had not been taken: updates, which another thread sends, may still follow. It asks for the
  // mapping of an unknown key, which needs MirrorLink and leaves an error line in the phone's log.
  std::vector<ServerMessage> sync();

  // Asks for the whole picture, again after a change of size, and returns the update with pixels.
  Update fetchPicture(bool incremental = false);
  // Asks for changes until the picture is the expected one.
  void awaitPicture(const Picture& expected);
  const Picture& picture() const { return mDecoder.picture(); }
  UpdateDecoder& decoder() { return mDecoder; }

  // Has a full update attested under a fresh session key, and verifies it. No request may be
  // outstanding, nor a change of size.
  Attested attest(const Bytes& publicKey);

  // Waits for the phone to close or reset the connection; returns the bytes that came before.
  Bytes awaitClose();
  // Shrinks the receive buffer, so that a head unit that reads no more stalls the phone soon.
  void stopReading();
  void close() { mSocket.close(); }
  // Closes with a TCP reset, as a pulled cable ends.
  void reset();

 private:
  using Clock = std::chrono::steady_clock;

  template <class Message>
  static bool is(const ServerMessage& message) {
    return std::holds_alternative<Message>(message);
  }

  Reader reader();
  ServerMessage receiveFirst(const std::function<bool(const ServerMessage&)>& matches,
                             const char* name);

  Socket mSocket;
  std::chrono::milliseconds mPatience = kPatience;
  UpdateDecoder mDecoder;
  std::deque<ServerMessage> mKept;
};

}  // namespace sim
