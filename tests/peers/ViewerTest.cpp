#include <random>

#include "SystemFixture.h"
#include "Viewer.h"

namespace {

using ::testing::ElementsAre;

constexpr sim::Size kPanel{128, 72};
constexpr sim::Size kHalfPanel{64, 36};

void paintNoise(sim::Picture& picture) {
  std::mt19937 random;
  for (int y = 0; y < picture.size().height; ++y) {
    for (int x = 0; x < picture.size().width; ++x) picture.at(x, y) = random() & 0xFFFFFF;
  }
}

using LibVncClient = SystemTest;

TEST_F(LibVncClient, ShowsThePhonesPictureAndFollowsItsChanges) {
  sim::Screen& screen = sim::Screen::instance();
  screen.setPainter(paintNoise);
  initAndStart();
  TmCtxInfo app{};
  app.appId = 0xA1B2C3D4;
  host.setForegroundApp(app);

  for (const sim::PixelLayout& layout :
       {sim::kXrgb8888, sim::kXbgr8888.inBigEndian(), sim::kRgb565, sim::kRgb565.inBigEndian()}) {
    SCOPED_TRACE(layout);
    ASSERT_TRUE(host.awaitHeadUnit(false));
    Viewer viewer(host.port(), phoneAddress, {64, 40}, layout);
    viewer.awaitPicture(sim::seenThrough(screen.picture(), layout));
    EXPECT_EQ(viewer.sizes().front(), kPanel);
    EXPECT_EQ(viewer.sizes().back(), kHalfPanel);
    EXPECT_EQ(viewer.appId(), app.appId);

    screen.draw([](sim::Picture& picture) { picture.fill({5, 7, 11, 13}, 0xC08040); });
    viewer.awaitPicture(sim::seenThrough(screen.picture(), layout));
  }
}

TEST_F(LibVncClient, FollowsALayoutRequestWithEveryPictureRightAndTheTurnsOfThePhone) {
  sim::Screen& screen = sim::Screen::instance();
  screen.setPainter(sim::paintPlaces);
  device.state.update(
      [](sim::Device::State& s) { s.turnReportDelay = std::chrono::milliseconds(300); });
  initAndStart();
  Viewer viewer(host.port(), phoneAddress, kPanel, sim::kXrgb8888);
  const sim::Picture before = screen.picture();
  viewer.awaitPicture(before);

  const int orientation = device.feature(QEL_FEATURE_FB_ORIENTATION);
  viewer.askForTheOtherLayout();
  ASSERT_TRUE(device.state.waitUntil([orientation](const sim::Device::State& s) {
    return s.features.at(QEL_FEATURE_FB_ORIENTATION) != orientation;
  }));
  const sim::Picture after = screen.picture();
  viewer.awaitPicture(after);
  EXPECT_NE(after.size(), before.size());
  for (const sim::Picture& picture : viewer.pictures()) {
    EXPECT_TRUE(picture == before || picture == after) << picture.size();
  }

  device.change(QEL_FEATURE_FB_ORIENTATION, orientation);
  viewer.awaitPicture(before);
}

TEST_F(LibVncClient, KeysAndPointerReachThePhone) {
  initAndStart();
  Viewer viewer(host.port(), phoneAddress, kHalfPanel, sim::kXrgb8888);

  viewer.sendKey('a', true);
  viewer.sendKey('a', false);
  EXPECT_THAT(device.keys.take(2), ElementsAre(sim::KeyInput{0, 'a'}, sim::KeyInput{1, 'a'}));

  viewer.sendPointer(10, 20, 1);
  viewer.sendPointer(10, 20, 0);
  EXPECT_THAT(device.pointers.take(2),
              ElementsAre(sim::PointerInput{20, 40, 0}, sim::PointerInput{20, 40, 1}));
}

}  // namespace
