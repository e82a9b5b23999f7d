#include <arpa/inet.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "SystemFixture.h"
#include "VirtualSlot.h"

using sim::hostText;

namespace {

using Settings = SystemTest;

const char* asText(const unsigned char* text) { return reinterpret_cast<const char*>(text); }

// A host's text that fills its buffer, without a terminator, right in front of a page that may not
// be read.
class TextBeforeAGuardPage {
 public:
  explicit TextBeforeAGuardPage(size_t length) {
    void* pages =
        mmap(nullptr, 2 * mPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::runtime_error("mmap failed");
    mPages = static_cast<unsigned char*>(pages);
    if (mprotect(mPages + mPage, mPage, PROT_NONE) != 0)
      throw std::runtime_error("mprotect failed");
    mText = mPages + mPage - length;
    std::memset(mText, '1', length);
  }
  ~TextBeforeAGuardPage() { munmap(mPages, 2 * mPage); }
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
  EXPECT_EQ(log.count("the text is NULL"), 5U);
  library.setVncIpAddr(library.getVncIpAddr());
  EXPECT_EQ(asText(library.getVncIpAddr()), phoneAddress);

  library.setRtpSelfAddr(hostText(std::string(200, '1').c_str()));
  EXPECT_EQ(asText(library.getRtpAddr()), std::string(127, '1'));
  library.setRtpSelfAddr(hostText(""));
  EXPECT_EQ(library.getRtpAddr(), nullptr);
}

TEST_F(Settings, ReadNoMoreOfAnUnterminatedTextThanTheyKeep) {
  const TextBeforeAGuardPage full(128);
  using I = ITmsInterface;
  for (const auto setter : {&I::setVncIpAddr, &I::setRtpSelfAddr, &I::setRtpRemoteAddr,
                            &I::setVncOrientation, &I::setVncEncodingMode}) {
    (library.*setter)(full.text());
  }
  const std::string kept(127, '1');
  EXPECT_EQ(asText(library.getVncIpAddr()), kept);
  EXPECT_EQ(asText(library.getRtpAddr()), kept);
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
  EXPECT_EQ(host.port(), chosen);
  ASSERT_TRUE(host.stop());

  // Free, since the address is this process's own.
  constexpr uint16_t kGiven = 5987;
  library.setVncPort(kGiven);
  EXPECT_EQ(host.port(), 0);
  ASSERT_TRUE(host.start());
  EXPECT_EQ(host.port(), kGiven);
}

TEST_F(Settings, OrientationAndEncodingModeHoldFromTheNextStart) {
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

TEST_F(Settings, ASecondSocketOnTheWakePortChangesNothing) {
  constexpr uint16_t kWakePort = MIRRORLINK_WAKE_PORT;
  if (kWakePort == 0) GTEST_SKIP() << "a port chosen afresh is shared with no one";
  ASSERT_TRUE(host.init());
  const int other = socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kWakePort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
  ASSERT_EQ(bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  // Each registration wakes the poller, which must watch the listening socket and the head unit's.
  ASSERT_TRUE(host.start());
  connect();
  char taken = 0;
  EXPECT_LT(recv(other, &taken, 1, MSG_DONTWAIT), 0);
  close(other);
}

TEST_F(Settings, AreSafeAgainstTheLifeCycleOnAnotherThread) {
  QelLog::reInit(0, 0, QEL_LOG_KEEP);  // the log's lock would order the threads
  std::atomic<bool> done = false;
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
    EXPECT_TRUE(host.init() && host.start() && host.stop() && host.start() && host.deinit());
  }
  done = true;
  meddler.join();
}

}  // namespace
