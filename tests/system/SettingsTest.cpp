/*
 * Checks what the library keeps of the host's settings, when a changed one takes effect, and that
 * setters and the life cycle can run on two threads at once. Settings are given through the
 * interface and judged from outside: by the getters, the log and what a connected head unit is
 * sent. Two helpers serve single tests: one finds the poller's wake socket among the open
 * descriptors, the other makes any read past a text's end crash. Orientation, encoding mode and
 * port are set between a stop and the next start, as they do not change a run.
 */
#include <arpa/inet.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

#include "SystemFixture.h"
#include "VirtualSlot.h"

using sim::hostText;

namespace {

using Settings = SystemTest;

const char* asText(const unsigned char* text) { return reinterpret_cast<const char*>(text); }

// The address of the poller's wake socket: the one datagram socket connected to its own address.
std::optional<sockaddr_in> wakeAddress() {
  // Numbers that are not open, or not sockets, fail getsockopt() and are passed over. The scan may
  // end at FD_SETSIZE, since the poller cannot use a higher descriptor.
  for (int descriptor = 0; descriptor < FD_SETSIZE; ++descriptor) {
    int type = 0;
    socklen_t length = sizeof type;
    sockaddr_in own{};
    sockaddr_in peer{};
    socklen_t ownLength = sizeof own;
    socklen_t peerLength = sizeof peer;
    // getpeername() fails for a socket that is not connected, which rules out ordinary datagram
    // sockets such as those for RTP. Ports and addresses are compared in network order on both
    // sides, so nothing needs converting.
    if (getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM &&
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&own), &ownLength) == 0 &&
        getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
        own.sin_family == AF_INET && own.sin_port == peer.sin_port &&
        own.sin_addr.s_addr == peer.sin_addr.s_addr) {
      return own;
    }
  }
  return std::nullopt;
}

// A host's text that fills its buffer, without a terminator, right in front of a page that may not
// be read.
class TextBeforeAGuardPage {
 public:
  // The length may be at most one page, or the text would begin before the mapping.
  explicit TextBeforeAGuardPage(size_t length) {
    void* pages =
        mmap(nullptr, 2 * mPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::runtime_error("mmap failed");
    mPages = static_cast<unsigned char*>(pages);
    if (mprotect(mPages + mPage, mPage, PROT_NONE) != 0)
      throw std::runtime_error("mprotect failed");
    // With pages of 4096 bytes and a length of 128, the text begins at offset 3968 and its last
    // byte is at 4095; reading one byte more touches offset 4096 and faults.
    mText = mPages + mPage - length;
    std::memset(mText, '1', length);
  }
  ~TextBeforeAGuardPage() { munmap(mPages, 2 * mPage); }
  // A copy would unmap the same pages a second time.
  TextBeforeAGuardPage(const TextBeforeAGuardPage&) = delete;
  TextBeforeAGuardPage& operator=(const TextBeforeAGuardPage&) = delete;

  unsigned char* text() const { return mText; }

 private:
  const size_t mPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  unsigned char* mPages = nullptr;
  unsigned char* mText = nullptr;
};

TEST(Interface, HasItsOperationsInSlotOrder) {
  using I = ITmsInterface;
  // A host built against this interface calls each operation by its place in the virtual table, so
  // inserting or moving one would make such a host call the wrong function.
  const std::vector<size_t> slots =
      slotsOf(&I::releaseInstance, &I::init, &I::start, &I::stop, &I::deinit, &I::startRTPApp,
              &I::stopRTPApp, &I::setVncIpAddr, &I::setVncPort, &I::setVncOrientation,
              &I::setVncEncodingMode, &I::setVncEnable, &I::setRtpRemoteAddr, &I::setRtpRemotePort,
              &I::setRtpSelfAddr, &I::setRtpServerSelfPort, &I::setRtpServerPayload,
              &I::setRtpClientSelfPort, &I::setRtpClientVoicePayload, &I::setRtpClientCallPayload,
              &I::setRtpIPL, &I::setRtpMPL, &I::getVncIpAddr, &I::getVncServerPort, &I::getRtpAddr,
              &I::getRtpPort, &I::getRtpPayload, &I::getRtpIPL, &I::getRtpMPL, &I::getState,
              &I::setDeviceMngr, &I::setSingleTimer, &I::setUseRTPClient);
  for (size_t slot = 0; slot < slots.size(); ++slot) EXPECT_EQ(slots[slot], slot);
}

TEST_F(Settings, StartAtTheirDefaultsAndKeepTextsSafely) {
  EXPECT_EQ(library.getRtpPort(), 10500);
  EXPECT_EQ(library.getRtpPayload(), 99U);
  EXPECT_EQ(library.getRtpIPL(), 4800U);
  EXPECT_EQ(library.getRtpMPL(), 9600U);

  using I = ITmsInterface;
  for (const auto setter : {&I::setVncIpAddr, &I::setRtpSelfAddr, &I::setRtpRemoteAddr,
                            &I::setVncOrientation, &I::setVncEncodingMode}) {
    (library.*setter)(nullptr);
  }
  // One entry for each of the five setters. The address checked below shows that a null text also
  // leaves the earlier value in place.
  EXPECT_EQ(log.count("the text is NULL"), 5U);
  // The text handed in is the library's own, so the setter reads from what it is about to write,
  // and the address has to come through unchanged.
  library.setVncIpAddr(library.getVncIpAddr());
  EXPECT_EQ(asText(library.getVncIpAddr()), phoneAddress);

  // Of 200 characters the first 127 are kept.
  library.setRtpSelfAddr(hostText(std::string(200, '1').c_str()));
  EXPECT_EQ(asText(library.getRtpAddr()), std::string(127, '1'));
  library.setRtpSelfAddr(hostText(""));
  EXPECT_EQ(library.getRtpAddr(), nullptr);
}

TEST_F(Settings, ReadNoMoreOfAnUnterminatedTextThanTheyKeep) {
  // One character more than is kept, and no terminator: a search for the end, as by strlen(),
  // would run into the guard page.
  const TextBeforeAGuardPage full(128);
  using I = ITmsInterface;
  for (const auto setter : {&I::setVncIpAddr, &I::setRtpSelfAddr, &I::setRtpRemoteAddr,
                            &I::setVncOrientation, &I::setVncEncodingMode}) {
    (library.*setter)(full.text());
  }
  const std::string kept(127, '1');
  EXPECT_EQ(asText(library.getVncIpAddr()), kept);
  EXPECT_EQ(asText(library.getRtpAddr()), kept);
  // The log has to print the shortened text. Printing the host's pointer as a string would read
  // past its end.
  EXPECT_EQ(log.count(" : " + kept), 5U);
  EXPECT_EQ(log.count("setVncOrientation : Enter " + kept + " "), 1U);
  EXPECT_EQ(log.count("setVncEncodingMode Enter Encoding Mode= " + kept), 1U);
}

TEST_F(Settings, PortIsReportedOnlyWhileBoundAndIsThenRemembered) {
  initAndStart();
  const uint16_t chosen = host.port();
  ASSERT_TRUE(host.stop());
  EXPECT_EQ(host.port(), 0);
  ASSERT_TRUE(host.start());
  // The port found by the first start is used again, so a head unit that knows it can come back.
  EXPECT_EQ(host.port(), chosen);
  ASSERT_TRUE(host.stop());

  // Free, since the address is this process's own.
  constexpr uint16_t kGiven = 5987;
  library.setVncPort(kGiven);
  // Giving a port binds nothing; it is reported once a start has bound it.
  EXPECT_EQ(host.port(), 0);
  ASSERT_TRUE(host.start());
  EXPECT_EQ(host.port(), kGiven);
}

TEST_F(Settings, OrientationAndEncodingModeHoldFromTheNextStart) {
  // The rows build on each other. In the second, "landscape" is not taken for "Landscape" and
  // gives the upright 72 by 128, while "none" leaves the first row's "Strict" in force, so the
  // encoding stays SRLE. The third row's "None" then turns it to raw.
  const struct {
    const char* orientation;
    const char* mode;
    sim::Size size;
    int32_t encoding;
  } cases[] = {
      {"Landscape", "Strict", {128, 72}, sim::encoding::kSrle},
      {"landscape", "none", {72, 128}, sim::encoding::kSrle},  // an unknown mode changes nothing
      {"Portrait", "None", {72, 128}, sim::encoding::kRaw},
  };
  sim::HeadUnit::Profile profile;
  // The same offer in every row, with SRLE first, so a change of encoding can come only from the
  // mode.
  profile.encodings = {sim::encoding::kSrle, sim::encoding::kRaw, sim::encoding::kMirrorLink};
  ASSERT_TRUE(host.init());
  for (const auto& c : cases) {
    library.setVncOrientation(hostText(c.orientation));
    library.setVncEncodingMode(hostText(c.mode));
    ASSERT_TRUE(host.start());
    sim::HeadUnit car(host.port(), phoneAddress);
    EXPECT_EQ(car.negotiate(profile).init.size, c.size) << c.orientation;
    EXPECT_EQ(car.fetchPicture().pixels->encoding, c.encoding) << c.mode;
    ASSERT_TRUE(host.stop());
  }
}

TEST_F(Settings, TheWakePortIsThePollersAlone) {
  // What another process that wakes itself on the port would do: take what is sent there, or send
  // its own.
  for (const bool connects : {true, false}) {
    SCOPED_TRACE(connects ? "connected to the port" : "sending to it");
    ASSERT_TRUE(host.init());
    const std::optional<sockaddr_in> wake = wakeAddress();
    ASSERT_TRUE(wake);
    const auto* port = reinterpret_cast<const sockaddr*>(&*wake);
    const int other = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    // Linux lets two datagram sockets share a port this way only if both ask for it, so the bind
    // below fails as long as the wake socket does not.
    setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    EXPECT_NE(bind(other, port, sizeof *wake), 0);
    if (connects) {
      // Qualified, because the fixture's connect() hides the system call here.
      ASSERT_EQ(::connect(other, port, sizeof *wake), 0);
    }
    constexpr std::string_view kForeign = "NotAWakeUp";
    // The wake socket is connected to its own address, so the system drops datagrams from any
    // other sender. Otherwise these would be waiting in its queue ahead of the real wake-ups.
    for (int i = 0; i < 100; ++i) {
      sendto(other, kForeign.data(), kForeign.size(), 0, port, sizeof *wake);
    }

    // Each registration wakes the poller, which must then watch the listening socket and the car's.
    ASSERT_TRUE(host.start());
    connect();
    EXPECT_FALSE(log.contains(kForeign));
    close(other);
    ASSERT_TRUE(host.deinit());
  }
}

TEST_F(Settings, AreSafeAgainstTheLifeCycleOnAnotherThread) {
  QelLog::reInit(0, 0, QEL_LOG_KEEP);  // the log's lock would order the threads
  std::atomic<bool> done = false;
  // Writes and reads the settings without pause while the other thread starts and stops the
  // library, so that a race detector sees both sides of each shared value.
  std::thread meddler([&] {
    while (!done) {
      library.setVncEnable(QEL_TRUE);
      library.setVncIpAddr(hostText(phoneAddress.c_str()));
      library.setVncOrientation(hostText("Landscape"));
      library.setVncEncodingMode(hostText("Strict"));
      library.getVncServerPort();
      library.getState();
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 10; ++round) {
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that is not joined,
    // which ends the process. The second start lets the deinit meet a running library.
    EXPECT_TRUE(host.init() && host.start() && host.stop() && host.start() && host.deinit());
  }
  done = true;
  meddler.join();
}

}  // namespace
