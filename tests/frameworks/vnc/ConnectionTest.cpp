#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <random>

#include "TMVNCConnection.h"
#include "TMVNCController.h"
#include "TmDesktopEvents.h"
#include "VncFixture.h"

namespace {

using sim::Bytes;
using sim::HeadUnit;
using sim::join;
namespace msg = sim::msg;

constexpr int kMebibyte = 1 << 20;
constexpr char kSocketRead[] = "PlatformSocket::recvStream";
const Bytes kByeBye{128, 0, 0, 0};

Bytes text(std::string_view characters) { return {characters.begin(), characters.end()}; }

// Its first update already carries pixels.
HeadUnit::Profile plainProfile() {
  HeadUnit::Profile profile;
  profile.encodings = {sim::encoding::kRaw, sim::encoding::kMirrorLink};
  return profile;
}

HeadUnit::Profile ofVersion(uint8_t minor) {
  HeadUnit::Profile profile;
  profile.display.minor = minor;
  return profile;
}

class Connection : public VncFixture {
 protected:
  using VncFixture::VncFixture;

  void expectNextHeadUnitIsServed() {
    ASSERT_TRUE(awaitRelease());
    {
      HeadUnit next(port());
      next.negotiate();
      next.fetchPicture();
    }
    ASSERT_TRUE(awaitRelease());
  }
};

TEST_F(Connection, ShakesHandsInEveryVersion) {
  const struct {
    Bytes sent;
    Bytes answer;  // between the version and ServerInit
  } cases[] = {
      {text("RFB 003.003\n\1"), {0, 0, 0, 1}},
      {text("RFB 003.007\n\1\1"), {1, 1}},
      {text("RFB 003.008\n\1\1"), {1, 1, 0, 0, 0, 0}},
      {text("RFB 003.008\1\1"), {1, 1, 0, 0, 0, 0}},
      {join({text("RFB 003.008\n\1"), msg::clientInit(false)}), {1, 1, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sent));
    HeadUnit car(port());
    EXPECT_EQ(car.receiveVersion(), "RFB 003.008\n");
    car.send(c.sent);
    EXPECT_EQ(car.receiveBytes(c.answer.size()), c.answer);
    EXPECT_EQ(car.receiveServerInit().size, (sim::Size{160, 90}));
    car.send(msg::setEncodings({sim::encoding::kMirrorLink}));
    car.receive<sim::ServerDisplay>();
    EXPECT_EQ(service().getEstbRemoteDisplayConn(), QEL_TRUE);

    car.close();
    ASSERT_TRUE(awaitRelease());
    EXPECT_EQ(service().getEstbRemoteDisplayConn(), QEL_FALSE);
  }
}

TEST_F(Connection, ARefusedHeadUnitIsToldWhyAndThenIgnoredUntilItsRelease) {
  const Bytes badVersion = join({{0, 0, 0, 0, 28}, text("not supported client version")});
  const struct {
    Bytes sent;
    Bytes answer;
    std::optional<int> releaseMs;
  } cases[] = {
      {msg::version(5), badVersion, 5000},
      {text("GET / HTTP/1.1\r\n"), badVersion, 5000},
      {join({msg::version(8), msg::securityType(2)}),
       join({{1, 1, 0, 0, 0, 1, 0, 0, 0, 33}, text("not supported Authentication Type")}), 4000},
      {join({msg::version(7), msg::securityType(2)}), {1, 1, 0, 0, 0, 1}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sent));
    HeadUnit car(port());
    car.receiveVersion();
    const Bytes secondTry = join({msg::securityType(), msg::clientInit(), msg::version(8)});
    car.send(join({c.sent, secondTry}));
    EXPECT_EQ(car.receiveBytes(c.answer.size()), c.answer);
    if (c.releaseMs) {
      runOn(coreTask());
      EXPECT_TRUE(platform.timer.fire(*c.releaseMs));
    }
    EXPECT_EQ(car.awaitClose(), Bytes{});
    expectNextHeadUnitIsServed();
  }
}

TEST_F(Connection, SwitchingVncOffEndsAHandshakeButNotASession) {
  for (const int minor : {3, 8}) {
    HeadUnit early(port());
    early.receiveVersion();
    manager->setVncEnable(server, QEL_FALSE);
    early.send(msg::version(minor));
    EXPECT_EQ(early.awaitClose(), Bytes{});
    ASSERT_TRUE(awaitRelease());
    manager->setVncEnable(server, QEL_TRUE);
  }
  HeadUnit car(port());
  car.negotiate();
  manager->setVncEnable(server, QEL_FALSE);
  car.fetchPicture();
}

TEST_F(Connection, InvalidInputEndsOnlyThatConnection) {
  const auto cutTextOf = [](uint32_t length) {
    return sim::Writer().u8(6).padding(3).u32(length).done();
  };
  const auto pixelsOf = [](uint8_t bitsPerPixel) {
    sim::PixelLayout layout = sim::kXrgb8888;
    layout.bitsPerPixel = bitsPerPixel;
    return msg::setPixelFormat(layout);
  };
  const struct {
    Bytes sent;
    const char* complaint;
  } cases[] = {
      {pixelsOf(0), "no encoder writes 0 bits per pixel"},
      {pixelsOf(1), "no encoder writes 1 bits per pixel"},
      {pixelsOf(4), "no encoder writes 4 bits per pixel"},
      {pixelsOf(12), "no encoder writes 12 bits per pixel"},
      {pixelsOf(40), "no encoder writes 40 bits per pixel"},
      {pixelsOf(64), "no encoder writes 64 bits per pixel"},
      {pixelsOf(255), "no encoder writes 255 bits per pixel"},
      {{1}, "Invalid Client msg"},
      {{7}, "Invalid Client msg"},  // the parser's number for a version
      {{255}, "Invalid Client msg"},
      {msg::extension(sim::kClientEventConfiguration, Bytes(26)), "Invalid Input Arguments"},
      {msg::touch({{}, {}, {}}), "number INVALID 3"},
      {cutTextOf(kMebibyte + 1), "ClientCutText is longer"},
      {cutTextOf(UINT32_MAX), "ClientCutText is longer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sent));
    HeadUnit car(port());
    car.negotiate();
    log.lines.take();
    car.send(join({c.sent, msg::pointer(1, 1, 1)}));
    EXPECT_EQ(car.awaitClose(), Bytes{});
    EXPECT_TRUE(log.contains(c.complaint));
    EXPECT_EQ(log.count("FSM execution failed"), 1U);
    expectNextHeadUnitIsServed();
  }
  EXPECT_TRUE(platform.device.pointers.take().empty());
}

TEST_F(Connection, AnExtensionMessageNeedsMirrorLinkToBeListed) {
  HeadUnit car(port());
  car.handshake();
  car.send(join({msg::setEncodings({sim::encoding::kRaw}), {sim::kExtensionMessage}}));
  EXPECT_EQ(car.awaitClose(), Bytes{});
  EXPECT_TRUE(log.contains("UNKnown message"));
}

TEST_F(Connection, TheLongestMessagesArePassedOver) {
  HeadUnit car(port());
  car.negotiate();
  car.send(
      join({msg::cutText(std::string(kMebibyte, '\x80')), msg::extension(7, Bytes(0xFFFF, 1))}));
  EXPECT_TRUE(car.sync().empty());
}

TEST_F(Connection, OnlyTheBlockingOfAllAudioReachesTheEngine) {
  HeadUnit car(port());
  car.negotiate();
  car.send(join({msg::audioBlocking(9, 1), msg::audioBlocking(0, 1), msg::audioBlocking(9, 0),
                 msg::audioBlocking(0, 0)}));
  car.sync();
  EXPECT_EQ(engineEvents.take(),
            (std::vector<ReportedEvent>{{VNC_SRV_AUDIO_BLOCKING_NOTIFICATION, kUserData},
                                        {VNC_SRV_AUDIO_UNBLOCKING_NOTIFICATION, kUserData}}));
}

TEST_F(Connection, ByeByeIsAnsweredOnceAndNothingFollowsIt) {
  for (const bool byHost : {false, true}) {
    SCOPED_TRACE(byHost ? "by the host" : "by the head unit");
    HeadUnit car(port());
    car.negotiate();
    const Bytes afterwards = join({msg::pointer(1, 1, 1), msg::eventMappingRequest(1), kByeBye});
    if (byHost) tellDesktop(NATIVE_TERMINATE_VNC);
    if (!byHost) car.send(join({kByeBye, afterwards}));
    EXPECT_EQ(car.receiveBytes(kByeBye.size()), kByeBye);
    runOn(coreTask());
    const int armings = platform.timer.state.get().armings;

    log.lines.take();
    car.send(afterwards);
    ASSERT_TRUE(log.waitFor("bye bye is on ignore rest of"));
    EXPECT_TRUE(tellDesktop(NATIVE_TERMINATE_VNC));
    EXPECT_EQ(platform.timer.state.get().armings, armings) << "the release was postponed";

    EXPECT_TRUE(platform.timer.fire(5000));
    EXPECT_EQ(car.awaitClose(), Bytes{});
    EXPECT_TRUE(platform.device.pointers.take().empty());
    expectNextHeadUnitIsServed();
  }
}

TEST_F(Connection, APeerThatHasNotConfiguredItsDisplayInTenSecondsIsReleased) {
  const Bytes display = msg::displayConfiguration({});
  const Bytes slow = join({msg::version(8), msg::securityType(), msg::clientInit(),
                           msg::setEncodings({sim::encoding::kMirrorLink}),
                           sim::slice(display, 0, display.size() - 1)});
  for (const Bytes& sent : {Bytes{}, slow}) {
    SCOPED_TRACE(sent.size());
    log.lines.take();
    HeadUnit car(port());
    for (const uint8_t byte : sent) car.send({byte});
    EXPECT_TRUE(platform.timer.fire(10'000));
    car.awaitClose();
    EXPECT_TRUE(log.contains("no ClientDisplayConfiguration within 10000 ms of the accept"));
    expectNextHeadUnitIsServed();
  }

  HeadUnit car(port());
  car.negotiate();
  EXPECT_FALSE(platform.timer.state.get().armedMs) << "a configured head unit is not timed";
}

TEST_F(Connection, AHeadUnitThatKnowsNoByeByeIsReleasedAtOnce) {
  HeadUnit old(port());
  old.negotiate(ofVersion(0));
  old.send(kByeBye);
  EXPECT_EQ(old.awaitClose(), Bytes{});
  ASSERT_TRUE(awaitRelease());

  HeadUnit unknown(port());
  unknown.receiveVersion();
  tellDesktop(NATIVE_TERMINATE_VNC);
  EXPECT_EQ(unknown.awaitClose(), Bytes{});
  expectNextHeadUnitIsServed();
}

TEST_F(Connection, TheHostMayEndItFromInsideTheServiceCallback) {
  // The first of these comes in the middle of a message, the rest while the connection is dying.
  onServiceEvent.set([this](int evt, void* data) {
    const bool connecting = evt == COMMON_API_EVT_REMOTE_DISPLAY && data;
    if (evt == COMMON_API_EVT_ML_VERSION || (evt == COMMON_API_EVT_REMOTE_DISPLAY && !connecting)) {
      EXPECT_TRUE(tellDesktop(NATIVE_TERMINATE_VNC));
    }
  });
  HeadUnit car(port());
  car.handshake();
  car.send(join({msg::setEncodings({sim::encoding::kMirrorLink}), msg::displayConfiguration({})}));
  car.receive<sim::ServerDisplay>();
  EXPECT_EQ(car.receiveBytes(kByeBye.size()), kByeBye);
  car.close();
  ASSERT_TRUE(awaitRelease());

  HeadUnit(port()).handshake();
  ASSERT_TRUE(awaitRelease());
  EXPECT_FALSE(platform.timer.state.get().armedMs);
}

TEST_F(Connection, TheHostMayEndItAtAnyMomentOfItsLife) {
  std::atomic<bool> done = false;
  auto host = std::async(std::launch::async, [&] {
    while (!done) {
      tellDesktop(NATIVE_TERMINATE_VNC);
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 20 && !HasFailure(); ++round) {
    EXPECT_NO_THROW(HeadUnit(port()).awaitClose());
    EXPECT_TRUE(awaitRelease());
  }
  done = true;
}

// Follows the server's reads in the log.
class Reading : public Connection {
 protected:
  Reading() : Connection(withDetailedLog()) {}

  // Sends pieces of the given lengths, each once the one before has been read, and returns all
  // that the phone says until it hangs up.
  Bytes converse(const Bytes& stream, const std::function<size_t()>& nextLength) {
    HeadUnit car(port());
    for (size_t begin = 0, end = 0; begin < stream.size(); begin = end) {
      end = begin + nextLength();
      log.lines.take();
      car.send(sim::slice(stream, begin, end));
      EXPECT_TRUE(log.waitFor(kSocketRead));
    }
    EXPECT_TRUE(platform.timer.fire(5000));
    Bytes answers = car.awaitClose();
    EXPECT_TRUE(awaitRelease());
    return answers;
  }

  // The poller has made a pass that began after this call.
  void awaitPoller() { HeadUnit(port()).awaitClose(); }
};

TEST_F(Reading, TheStreamMeansTheSameHoweverItIsCut) {
  const Bytes stream = join({
      msg::version(7),
      msg::securityType(),
      msg::clientInit(),
      msg::setPixelFormat(sim::kRgb565),
      msg::setEncodings({sim::encoding::kRaw, sim::encoding::kMirrorLink}),
      msg::displayConfiguration({}),
      msg::eventConfiguration({}),
      msg::cutText("\x80\n"),
      msg::cutText(""),
      msg::extension(7, {128, 0, 0, 0}),
      msg::pointer(128, 10, 1),
      msg::pointer(128, 10, 0),
      msg::deviceStatusRequest(0),
      msg::eventMappingRequest(0x30000201),
      kByeBye,
  });
  const Bytes expected = converse(stream, [&] { return stream.size(); });
  const std::vector<sim::PointerInput> tap = platform.device.pointers.take();
  ASSERT_EQ(tap.size(), 2U);
  ASSERT_EQ(sim::slice(expected, expected.size() - kByeBye.size()), kByeBye);

  std::mt19937 random(1);
  for (const size_t longest : {1, 3, 5, 11, 17, 40}) {
    SCOPED_TRACE(longest);
    EXPECT_EQ(converse(stream, [&] { return 1 + random() % longest; }), expected);
    EXPECT_EQ(platform.device.pointers.take(), tap);
  }
}

TEST_F(Reading, AClosedPeerIsReportedOnce) {
  HeadUnit car(port());
  car.handshake();
  {
    const TaskHold hold(coreTask());
    log.lines.take();
    car.close();
    ASSERT_TRUE(log.waitFor(kSocketRead));
    awaitPoller();
    EXPECT_EQ(log.count(kSocketRead), 1U);
  }
  ASSERT_TRUE(awaitRelease());
  EXPECT_EQ(errorLines(), 0U);
}

TEST_F(Reading, AFloodWaitsInTheNetworkAndLosesNothing) {
  constexpr size_t kLimit = VNCSocketReader::kMaxQueuedChunks;
  HeadUnit car(port());
  car.negotiate();
  std::future<void> flood;
  {
    const TaskHold hold(coreTask());
    log.lines.take();
    flood = std::async(std::launch::async, [&] {
      car.send(msg::cutText(std::string(4 * kLimit * VNCClientInfo::kMaxChunkBytes, 'x')));
    });
    ASSERT_TRUE(log.waitFor(kSocketRead, kLimit));
    awaitPoller();
    EXPECT_EQ(log.count(kSocketRead), kLimit);
  }
  flood.get();
  EXPECT_TRUE(car.sync().empty());
}

// A head unit in the middle of an update that it does not read.
class StalledUpdate : public Connection {
 protected:
  static constexpr int kBufferBytes = 64 << 10;

  StalledUpdate() : Connection(largePanel()), car(port()) {
    car.negotiate(plainProfile());
    // Far less than a frame fits between the two ends.
    car.socket().setOption(SOL_SOCKET, SO_RCVBUF, kBufferBytes);
    setOnPhoneEnd(SO_SNDBUF, kBufferBytes);
  }

  void beginUpdate() {
    car.requestUpdate();
    uint8_t type;
    ASSERT_EQ(car.socket().receive(&type, 1, MSG_PEEK), 1);
  }

  void beginUpdateThatNeverTimesOut() {
    setOnPhoneEnd(SO_SNDTIMEO, timeval{});
    beginUpdate();
  }

  static Options largePanel() {
    Options options = withDetailedLog();
    options.screen.panel = {360, 640};
    return options;
  }

  template <class Value>
  void setOnPhoneEnd(int option, const Value& value) {
    for (int descriptor = 0; descriptor < FD_SETSIZE; ++descriptor) {
      PlatformSocket socket(descriptor);
      PlatformSocketAddr peer;
      if (socket.getPeerName(peer) && peer.getPort() == car.socket().port()) {
        EXPECT_TRUE(socket.setSockOption(SOL_SOCKET, option, &value, sizeof value));
        return;
      }
    }
    FAIL() << "the phone's end of the connection is not open";
  }

  HeadUnit car;
};

TEST_F(StalledUpdate, EndsTheConnectionWhenItsSendTimesOut) {
  beginUpdate();
  ASSERT_TRUE(log.waitFor("a send broke off"));
  expectNextHeadUnitIsServed();
}

TEST_F(StalledUpdate, EndsWithAReset) {
  beginUpdateThatNeverTimesOut();
  car.reset();
  expectNextHeadUnitIsServed();
}

TEST_F(StalledUpdate, HoldsUpNeitherInputNorTheHostNorDeinit) {
  beginUpdateThatNeverTimesOut();
  car.requestUpdate(true);
  car.tap(5, 5);
  EXPECT_EQ(platform.device.pointers.take(2).size(), 2U);
  manager->setVncEnable(server, QEL_TRUE);

  // This one waits for the socket, on the core task.
  car.send(msg::setEncodings(plainProfile().encodings));
  ASSERT_TRUE(log.waitFor("RFB_SET_ENCODINGS1", 3));
  destroyServer();
  EXPECT_EQ(withdrawals.get(), 1);
}

TEST_F(StalledUpdate, DoesNotAnswerAnAttestationRequestThatCameAfterItBegan) {
  beginUpdateThatNeverTimesOut();
  car.send(msg::attestationRequest({}));
  car.requestUpdate();
  ASSERT_TRUE(log.waitFor("CA_FB_REQUEST_RECEIVED_EVT"));

  EXPECT_TRUE(std::holds_alternative<sim::Update>(car.receiveAny()));
  EXPECT_TRUE(std::holds_alternative<sim::Update>(car.receiveAny()));
  EXPECT_TRUE(std::holds_alternative<sim::AttestationResponse>(car.receiveAny()));
}

// A connection list of the test's own, which serves head units over socket pairs.
class PairedConnection : public VncFixture {
 protected:
  PairedConnection() { manager->setVncEnable(server, QEL_FALSE); }

  // The phone's end takes the place of `descriptor`, if one is given.
  HeadUnit connect(std::optional<int> descriptor = {}) {
    int ends[2];
    sim::check(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), "making a socket pair");
    phoneEnd = descriptor ? dup2(ends[0], *descriptor) : dup(ends[0]);
    HeadUnit car(port());
    car.awaitClose();
    sim::check(dup2(ends[1], car.socket().descriptor()), "replacing the head unit's socket");
    car.setPatience(sim::kPatience);
    for (const int end : ends) close(end);
    runOn(coreTask(), [&] {
      connections.createClientConnection(OwnedSocket(new PlatformSocket(phoneEnd)), {}, {}, &owner);
    });
    return car;
  }

  // Fills the phone's end, and has an update get no byte out. Returns the bytes in the way.
  size_t stall(HeadUnit& car) {
    size_t clog = 0;
    for (ssize_t sent = 0; sent >= 0;
         sent = send(phoneEnd, kClogBlock.data(), kClogBlock.size(), MSG_DONTWAIT)) {
      clog += static_cast<size_t>(sent);
    }
    car.requestUpdate();
    EXPECT_TRUE(log.waitFor("sendstream of frame buffer update failed"));
    return clog;
  }

  const Bytes kClogBlock = Bytes(4096);
  int phoneEnd = -1;
  sim::Recorder<int> reported;
  FunctionCallback owner{[this](int evt, void*) { reported.add(evt); }};
  TMVNCController connections;
};

// Takes its number before the server's own sockets can.
class ReservedDescriptor : public testing::WithParamInterface<int> {
 protected:
  const int reserved = fcntl(STDERR_FILENO, F_DUPFD, GetParam());
};

class NumberedDescriptor : public ReservedDescriptor, public PairedConnection {};

TEST_P(NumberedDescriptor, IsNeverTakenForTheEventOfItsNumber) {
  if (reserved != GetParam()) GTEST_SKIP() << "the process was started with that descriptor open";
  HeadUnit car = connect(reserved);
  car.negotiate();
  EXPECT_TRUE(car.sync().empty());
  EXPECT_EQ(reported.take(), std::vector<int>{VNC_CTRL_REGISTER_APPCNTXT_INFO});
}

INSTANTIATE_TEST_SUITE_P(Events, NumberedDescriptor,
                         testing::Values(int{TM_EVENT_MAPPING_MSG}, int{TM_DEVICE_STATUS_MSG},
                                         int{NATIVE_EVT_TERMINATE_TOP_APP}));

TEST_F(PairedConnection, AHeadUnitThatDoesNotShareDisplacesTheOthers) {
  HeadUnit first = connect();
  first.handshake();
  HeadUnit second = connect();
  EXPECT_EQ(connections.getConnetedClientCount(), 2);
  second.handshake(8, false);
  EXPECT_EQ(first.awaitClose(), Bytes{});
  EXPECT_EQ(connections.getConnetedClientCount(), 1);
}

TEST_F(PairedConnection, AFullSocketCostsOneTimeOutAndLeavesTheConnectionAlive) {
  HeadUnit car = connect();
  car.negotiate(plainProfile());
  const size_t clog = stall(car);

  log.lines.take();
  car.send(join({msg::deviceStatusRequest(0), msg::deviceStatusRequest(0)}));
  ASSERT_TRUE(log.waitFor("extension message 11 was not sent", 2));
  EXPECT_FALSE(log.contains("so retrying"));

  car.receiveBytes(clog);
  EXPECT_TRUE(car.receive<sim::Update>().pixels);
  EXPECT_EQ(connections.getConnetedClientCount(), 1);
}

TEST_F(PairedConnection, AHeadUnitThatReadsAgainIsAnsweredAndKept) {
  HeadUnit car = connect();
  car.negotiate(plainProfile());
  const size_t clog = stall(car);

  // Far less than the socket needs free before it is reported writable.
  car.receiveBytes(kClogBlock.size());
  car.send(msg::deviceStatusRequest(0));
  car.receiveBytes(clog - kClogBlock.size());
  car.receive<sim::DeviceStatus>();
  EXPECT_TRUE(car.receive<sim::Update>().pixels);
  EXPECT_FALSE(log.contains("extension message 11 was not sent"));
  EXPECT_EQ(connections.getConnetedClientCount(), 1);
}

}  // namespace
