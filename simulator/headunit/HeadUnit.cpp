/*
 * Plays the car in an RFB session, with blocking calls on one socket. Messages are read through
 * receiveFirst(), which returns the first one that matches and puts the others into mKept, where
 * later calls look before they read the socket. Updates pass through mDecoder on the way, and it
 * holds the picture built up so far. The handshake must come first, because its ServerInit gives
 * the decoder the size and pixel layout. Loops that may take several messages check a deadline
 * based on mPatience.
 */
#include "HeadUnit.h"

#include <netinet/tcp.h>

#include <cerrno>

namespace sim {
namespace {

constexpr size_t kVersionBytes = 12;
constexpr uint32_t kSecurityResultOk = 0;
constexpr uint8_t kLeftButton = 1;
// Outside every class of keys, so asking for its mapping changes nothing.
constexpr uint32_t kSyncKey = 0x53594E43;

// The pictures must differ, or there would be no pixel to dereference. Sizes are compared first,
// so that both pixel ranges are equally long. At width 800, index 2500 is reported as pixel 100,
// 3.
std::string firstDifference(const Picture& shown, const Picture& expected) {
  std::ostringstream out;
  if (shown.size() != expected.size()) {
    out << "it is " << shown.size() << " in place of " << expected.size();
    return out.str();
  }
  const auto [is, should] =
      std::mismatch(shown.pixels().begin(), shown.pixels().end(), expected.pixels().begin());
  const auto index = is - shown.pixels().begin();
  out << "pixel " << index % shown.size().width << ", " << index / shown.size().width << " is "
      << std::hex << *is << " in place of " << *should;
  return out.str();
}

}  // namespace

HeadUnit::HeadUnit(uint16_t port, const std::string& address) : mSocket(AF_INET, SOCK_STREAM) {
  // Sends small messages such as a pointer event at once, where TCP might otherwise hold them back
  // to join them with later data.
  mSocket.setOption(IPPROTO_TCP, TCP_NODELAY, 1);
  mSocket.connect(ipAddress(address, port));
}

void HeadUnit::setPatience(std::chrono::milliseconds patience) {
  mPatience = patience;
  mSocket.setPatience(patience);
}

ServerInit HeadUnit::handshake(int minor, bool shared) {
  if (const std::string version = receiveVersion(); version != "RFB 003.008\n") {
    fail("the phone speaks ", version);
  }
  send(msg::version(minor));
  // In version 3.3 the server dictates the security type as one word; later versions offer a list
  // to choose from.
  if (minor == 3) {
    if (receiveWord() != kSecurityNone) fail("the phone chose another security type than None");
  } else {
    const Bytes types = receiveSecurityTypes();
    // An empty list is a refusal, and the reason follows it.
    if (types.empty()) fail("the phone refused the version: ", receiveReason());
    send(msg::securityType(kSecurityNone));
  }
  // With security type None, version 3.8 alone sends a result. Waiting for one in 3.3 or 3.7 would
  // take the word from ServerInit, or stall.
  if (minor == 8 && receiveWord() != kSecurityResultOk) {
    fail("the phone refused the security type: ", receiveReason());
  }
  send(msg::clientInit(shared));
  return receiveServerInit();
}

HeadUnit::Negotiation HeadUnit::negotiate(const Profile& profile) {
  Negotiation phone{};
  phone.init = handshake();
  send(msg::setEncodings(profile.encodings));
  phone.display = receive<ServerDisplay>();
  send(msg::displayConfiguration(profile.display));
  phone.events = receive<EventConfiguration>();
  send(msg::eventConfiguration(profile.events));
  if (profile.layout) setPixelFormat(*profile.layout);

  // The last two have no answer. Repeating the encodings has one, and changes nothing.
  send(msg::setEncodings(profile.encodings));
  receive<ServerDisplay>();
  // Mappings that came before the second ServerDisplay were set aside in mKept. Looping just while
  // one is there means that receive() finds it without waiting on the socket.
  while (std::any_of(mKept.begin(), mKept.end(), is<EventMapping>)) {
    phone.mappings.push_back(receive<EventMapping>());
  }
  return phone;
}

std::string HeadUnit::receiveVersion() { return reader().text(kVersionBytes); }

Bytes HeadUnit::receiveSecurityTypes() { return receiveBytes(reader().u8()); }

uint32_t HeadUnit::receiveWord() { return reader().u32(); }

std::string HeadUnit::receiveReason() { return reader().text(receiveWord()); }

ServerInit HeadUnit::receiveServerInit() {
  ServerInit init = readServerInit(reader());
  // Starts a new decoder, which drops the picture and layout of an earlier handshake.
  mDecoder = UpdateDecoder(init.size, init.layout);
  return init;
}

Bytes HeadUnit::receiveBytes(size_t count) {
  Bytes bytes(count);
  mSocket.receiveExactly(bytes.data(), count);
  return bytes;
}

void HeadUnit::send(const Bytes& bytes) { check(trySend(bytes) ? 0 : -1, "writing to the phone"); }

void HeadUnit::setPixelFormat(const PixelLayout& layout) {
  send(msg::setPixelFormat(layout));
  mDecoder.setLayout(layout);
}

void HeadUnit::requestUpdate(bool incremental) {
  // Uses the decoder's present size, so a request made after a change of size covers the new
  // picture.
  const Size size = picture().size();
  send(msg::updateRequest(incremental, {0, 0, size.width, size.height}));
}

void HeadUnit::tap(int x, int y) {
  send(join({msg::pointer(x, y, kLeftButton), msg::pointer(x, y, 0)}));
}

void HeadUnit::pressKey(uint32_t symbol) {
  send(join({msg::key(symbol, true), msg::key(symbol, false)}));
}

ServerMessage HeadUnit::receiveAny() {
  return receiveFirst([](const ServerMessage&) { return true; }, "message");
}

std::vector<ServerMessage> HeadUnit::sync() {
  send(msg::eventMappingRequest(kSyncKey));
  receiveFirst(
      [](const ServerMessage& message) {
        const auto* mapping = std::get_if<EventMapping>(&message);
        // Matches on the key, since mappings for other keys may arrive first.
        return mapping && mapping->clientKey == kSyncKey;
      },
      "answer to an EventMappingRequest");
  // Includes what earlier receive() calls had set aside. Emptying mKept keeps later calls from
  // returning those messages a second time.
  std::deque<ServerMessage> earlier = std::exchange(mKept, {});
  return {std::make_move_iterator(earlier.begin()), std::make_move_iterator(earlier.end())};
}

Update HeadUnit::fetchPicture(bool incremental) {
  const auto deadline = Clock::now() + mPatience;
  do {
    requestUpdate(incremental);
    Update update = receive<Update>();
    // An update without pixels, as for a change of size, has used up the request, so the loop
    // sends another.
    if (update.pixels) return update;
  } while (Clock::now() < deadline);
  fail("the phone's updates carry no pixels");
}

void HeadUnit::awaitPicture(const Picture& expected) {
  const auto deadline = Clock::now() + mPatience;
  try {
    while (picture() != expected) {
      if (Clock::now() >= deadline) fail("timed out");
      fetchPicture(true);
    }
  } catch (const Failure& failure) {
    // The last update may have completed the picture before the failure. There is then no
    // difference to describe, so the original failure goes on.
    if (picture() == expected) throw;
    fail("the picture is not the expected one (", firstDifference(picture(), expected),
         "): ", failure.what());
  }
}

HeadUnit::Attested HeadUnit::attest(const Bytes& publicKey) {
  const SessionKey key = randomBlock();
  AttestationRequest request;
  request.nonce = randomBlock();
  request.encryptedKey = encryptSessionKey(key, publicKey);
  send(msg::attestationRequest(request));
  // The braces evaluate from left to right: the full update is requested and read before the
  // response is taken. A response that arrives earlier waits in mKept.
  Attested attested{fetchPicture(), receive<AttestationResponse>()};
  verifyAttestation(attested.response, request, attested.update, key);
  return attested;
}

Bytes HeadUnit::awaitClose() {
  const auto deadline = Clock::now() + mPatience;
  Bytes rest;
  uint8_t chunk[16384];
  while (Clock::now() < deadline) {
    const ssize_t received = mSocket.receive(chunk, sizeof chunk);
    // An orderly close reads as 0 and a reset as ECONNRESET; both count as closed. Other errors go
    // to check(). The bytes are returned raw, without passing through the decoder.
    if (received == 0 || (received < 0 && errno == ECONNRESET)) return rest;
    check(received, "waiting for the phone to close the connection");
    rest.insert(rest.end(), chunk, chunk + received);
  }
  fail("the phone goes on sending instead of closing the connection");
}

// The kernel raises the 1 to its own minimum.
void HeadUnit::stopReading() { mSocket.setOption(SOL_SOCKET, SO_RCVBUF, 1); }

void HeadUnit::reset() {
  // Lingering for zero seconds makes close() drop unsent data and send a reset in place of the
  // usual FIN.
  mSocket.setOption(SOL_SOCKET, SO_LINGER, linger{1, 0});
  close();
}

Reader HeadUnit::reader() {
  // The reader refers to this object and must not outlive it.
  return Reader([this](uint8_t* out, size_t size) { mSocket.receiveExactly(out, size); });
}

ServerMessage HeadUnit::receiveFirst(const std::function<bool(const ServerMessage&)>& matches,
                                     const char* name) {
  // The oldest match is taken, so messages of one kind come out in the order they arrived.
  if (const auto kept = std::find_if(mKept.begin(), mKept.end(), matches); kept != mKept.end()) {
    ServerMessage message = std::move(*kept);
    mKept.erase(kept);
    return message;
  }
  const auto deadline = Clock::now() + mPatience;
  try {
    for (;;) {
      // Decoding happens on reading, so picture() may already show an Update that is still waiting
      // in mKept.
      ServerMessage message = readServerMessage(reader(), mDecoder);
      if (matches(message)) return message;
      mKept.push_back(std::move(message));
      // Without this check, a steady stream of other messages could keep the loop going for ever.
      if (Clock::now() >= deadline) fail("other messages keep coming");
    }
  } catch (const Failure& failure) {
    fail("no ", name, ": ", failure.what());
  }
}

}  // namespace sim
