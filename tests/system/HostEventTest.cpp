/*
 * Covers the events that the library gives the host, which the tests receive through onEvent, set
 * before the library starts. Two tests hold the host inside its callback with the proceed monitor,
 * so that head units come, go or send while an event is still being handled. Nothing behind that
 * event reaches the host until the test sets proceed.
 */
#include "SystemFixture.h"
#include "TmDesktopHostEvents.h"

namespace {

using HostEvents = SystemTest;

TEST_F(HostEvents, ListenerOfADesktopThatIsGoneDoesNothing) {
  // The host is slow: it is still busy with the first offer when the next head unit has come.
  sim::Monitor<Listener*> offered;
  sim::Monitor<bool> proceed;
  onEvent = [&](int evt, void* data) {
    if (evt != HOST_EVT_REGISTER_APPCNTXT_INFO || offered.get()) return;
    // Only the first offer is kept and waited on; later ones return at once, as offered is no
    // longer null.
    offered.set(static_cast<Listener*>(data));
    EXPECT_TRUE(proceed.waitFor(true));
  };
  initAndStart();
  sim::HeadUnit(host.port(), phoneAddress).handshake();
  ASSERT_TRUE(offered.waitUntil([](const Listener* listener) { return listener != nullptr; }));
  // The first desktop must be gone before its listener is used, or the events below would reach a
  // live one.
  ASSERT_TRUE(sim::Screen::instance().activity.waitUntil(
      [](const sim::Screen::Activity& activity) { return activity.displayObjects == 0; }));

  sim::HeadUnit next(host.port(), phoneAddress);
  next.negotiate();
  TmCtxInfo app{};
  offered.get()->handleEvents(DISPLAY_APP_CONTEXT_INFO, &app);
  offered.get()->handleEvents(NATIVE_TERMINATE_VNC, nullptr);
  proceed.set(true);

  next.fetchPicture();
  EXPECT_THAT(next.sync(), testing::IsEmpty()) << "no bye-bye";
  EXPECT_TRUE(host.deinit());
}

TEST_F(HostEvents, AFloodBehindASlowHostIsMergedAndItsLastWordHolds) {
  constexpr int kRounds = 300;
  sim::Monitor<bool> proceed;
  onEvent = [&](int evt, void* /*data*/) {
    if (evt != HOST_EVT_REGISTER_APPCNTXT_INFO) return;
    EXPECT_TRUE(proceed.waitFor(true));
  };
  initAndStart();
  startPlayback();
  expectPlayback();

  // Each request asks the host for the context again.
  sim::HeadUnit car(host.port(), phoneAddress);
  car.negotiate();
  for (int round = 0; round < kRounds; ++round) {
    car.send(sim::join({sim::msg::audioBlocking(0, 0), sim::msg::audioBlocking(0, 1)}));
    car.requestUpdate();
  }
  car.send(sim::msg::audioBlocking(0, 0));
  // Comes before the host is released, so that the flood piles up behind the callback that is
  // being held.
  car.sync();
  proceed.set(true);

  ASSERT_TRUE(host.awaitHeadUnit(true));
  car.receive<sim::Update>();
  car.close();
  ASSERT_TRUE(host.awaitHeadUnit(false));
  // Unmerged, 300 rounds would give 600 blocking notifications and up to 300 context requests, far
  // above the limit of 100.
  EXPECT_LT(log.count("BLOCKING_NOTIFICATION handle") + countOf(HOST_EVT_REGISTER_APPCNTXT_INFO),
            100U);
  // The last message had reason 0, which unblocks, so playback must be heard whatever was merged
  // before it.
  expectPlayback();
  connect();
  EXPECT_TRUE(host.deinit());
}

TEST_F(HostEvents, TellOfAnApplicationThatTheHeadUnitCannotShow) {
  sim::Recorder<std::pair<int, uintptr_t>> told;
  onEvent = [&](int evt, void* data) {
    if (evt == HOST_EVT_FRAMEBUFFER_BLOCK || evt == HOST_EVT_TERMINATE_TOP_APP) {
      // The number travels in the pointer itself, which must not be dereferenced: appId 42 arrives
      // as the address 42.
      told.add({evt, reinterpret_cast<uintptr_t>(data)});
    }
  };
  initAndStart();
  // Without DesktopSize, so that it cannot follow the phone into portrait.
  sim::HeadUnit car(host.port(), phoneAddress);
  sim::HeadUnit::Profile profile;
  profile.encodings = {sim::encoding::kRaw, sim::encoding::kMirrorLink};
  car.negotiate(profile);
  ASSERT_TRUE(host.awaitHeadUnit(true));

  TmCtxInfo portraitOnly{};
  portraitOnly.appId = 42;
  portraitOnly.orientation = 1;
  host.setForegroundApp(portraitOnly);
  EXPECT_THAT(told.next(), testing::Optional(testing::Pair(HOST_EVT_FRAMEBUFFER_BLOCK, 42U)));

  // Turning the phone to portrait suits the application but not this head unit, so the host is now
  // told to end it.
  device.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_PORTRAIT);
  EXPECT_THAT(told.next(), testing::Optional(testing::Pair(HOST_EVT_TERMINATE_TOP_APP, 0U)));
  EXPECT_TRUE(host.deinit());
}

}  // namespace
