/*
 * Checks the size and the content of the frames that the display hands to a head unit. The fixture
 * owns a simulated platform and the shared display instance; tests set orientation, encoding and
 * head unit size, then read a frame back. Pixels come either from the simulated screen or from
 * still images fetched from the device, and the device's record of fetches shows when a still was
 * served from memory.
 */
#include <gmock/gmock.h>

#include "EventData.h"
#include "QelDisplayInterface.h"
#include "Screen.h"
#include "TestPlatform.h"

using sim::Size;
using testing::Each;
using testing::ElementsAre;

namespace {

class Display : public testing::Test {
 protected:
  // The destructor body runs before the members are destroyed, so the display is released while
  // the platform it works with still exists.
  ~Display() override { QelDisplayInterface::releaseInstance(); }

  void turnTo(int orientation) {
    display.handleEvents(DEVICE_ORIENTATION_CHANGED, toEventData(orientation));
  }

  void failDisplayQueries() {
    platform.device.state.update([](auto& state) { state.displayQueriesFail = true; });
  }

  Size frameSize() const {
    QelDisplayConfig config{};
    display.getDisplayConfig(config);
    return {config.ui16_width, config.ui16_height};
  }

  std::vector<uint32_t> frame() {
    // Filled with a colour that no test expects, so that a pixel which the display leaves
    // unwritten is noticed.
    std::vector<uint32_t> pixels(frameSize().area(), 0xDEADBEEF);
    int length = 0;
    display.getDisplayBuffer(reinterpret_cast<uint8_t*>(pixels.data()), length);
    EXPECT_EQ(static_cast<size_t>(length), pixels.size() * 4);
    return pixels;
  }

  TestPlatform platform;
  QelDisplayInterface& display = *QelDisplayInterface::createInstance();
};

TEST_F(Display, FitsTheHeadUnit) {
  // Without H.264 the frame is a whole number of 16 x 9 steps: 800 x 400 has room for 50 across
  // and 44 down, and the smaller gives 704 x 396. With H.264 the width follows from the height,
  // 400 * 16 / 9 = 711, and is lowered to the even 710. A zero side gives the panel's size.
  const struct {
    Size headUnit;
    bool h264;
    Size frame;
  } cases[] = {
      {{800, 480}, false, {800, 450}},      //
      {{800, 400}, false, {704, 396}},      // in steps of 16 x 9
      {{800, 480}, true, {800, 450}},       //
      {{800, 400}, true, {710, 400}},       // sides are made even
      {{2560, 1440}, false, {1920, 1080}},  // never above the panel
      {{65535, 65535}, true, {1920, 1080}},
      {{0, 480}, false, {1920, 1080}},
      {{15, 480}, false, {16, 9}},   // never below one step
      {{1, 1}, false, {16, 9}},      //
      {{1, 65535}, false, {16, 9}},  //
      {{65535, 1}, false, {16, 9}},  //
      {{1, 1}, true, {2, 2}},        //
      {{65535, 1}, true, {2, 2}},    //
      {{1, 65535}, true, {2, 2}},    //
  };
  turnTo(QEL_FB_ORIENTATION_LANDSCAPE);
  for (const auto& c : cases) {
    display.setEncoding(c.h264);
    display.setScaledDimension(c.headUnit.width, c.headUnit.height);
    EXPECT_EQ(frameSize(), c.frame) << c.headUnit;
    // The captured picture stays upright while the frame lies on its side, hence width and height
    // swapped.
    EXPECT_EQ(sim::Screen::instance().picture().size(), (Size{c.frame.height, c.frame.width}));
  }
}

TEST_F(Display, AnnouncesEachChangeOfOrientation) {
  std::vector<uint32_t> announced;
  FunctionListener listener(
      [&](int, void* data) { announced.push_back(*static_cast<uint32_t*>(data)); });
  display.addEventListener(DEVICE_ORIENTATION_CHANGED, &listener);
  display.setScaledDimension(800, 480);
  // The display starts at 1, so the first turn changes nothing, as does the repeated 0. The 7 is
  // no orientation and is ignored, which leaves 0 and the final 1 to announce.
  for (const int orientation : {1, 0, 0, 7, 1}) turnTo(orientation);
  EXPECT_THAT(announced, ElementsAre(0, 1));
  EXPECT_EQ(frameSize(), (Size{450, 800}));
}

TEST_F(Display, ServesStillImagesFromMemoryUntilTheirStateOrTheSizeChanges) {
  const auto& colours = sim::Device::kStillColours;
  display.setScaledDimension(32, 18);
  // A colour for the live screen that tells it from the stills.
  sim::Screen::instance().draw([](sim::Picture& picture) { picture.fill(0xABCDEF); });

  display.setLockedDisplay(true);
  EXPECT_THAT(frame(), Each(colours[QEL_SCREEN_LOCKED]));
  // An installation state takes precedence over the lock, which stays set beneath it and shows
  // again once the installation is over.
  display.setInstallingDisplay(QEL_INSTALLING_ACTIVE);
  EXPECT_THAT(frame(), Each(colours[QEL_SCREEN_INSTALLING]));
  display.setInstallingDisplay(QEL_INSTALLING_SETUP_WIZARD);
  EXPECT_THAT(frame(), Each(colours[QEL_SCREEN_SETUP_WIZARD]));
  display.setInstallingDisplay(QEL_INSTALLING_NONE);
  EXPECT_THAT(frame(), Each(colours[QEL_SCREEN_LOCKED]));
  // Four frames but three fetches: the second locked frame came from memory.
  EXPECT_THAT(platform.device.stillsFetched.take(), ElementsAre(0, 1, 2));

  display.setScaledDimension(64, 36);
  EXPECT_THAT(frame(), Each(colours[QEL_SCREEN_LOCKED]));
  display.setLockedDisplay(false);
  EXPECT_THAT(frame(), Each(0xABCDEF));
  display.setLockedDisplay(true);
  frame();
  // One fetch for the new size, and one because unlocking had dropped the still.
  EXPECT_THAT(platform.device.stillsFetched.take(), ElementsAre(0, 0));
}

TEST_F(Display, HostThatFailsLeavesThePanelSizeAndABlackStill) {
  // The memory of this first image is what the allocator has at hand for the second.
  display.setScaledDimension(32, 18);
  display.setLockedDisplay(true);
  frame();
  display.setLockedDisplay(false);

  failDisplayQueries();
  display.setLockedDisplay(true);
  // All zero rather than pixels left over from the first still, so the memory must be cleared when
  // the host delivers nothing.
  EXPECT_THAT(frame(), Each(0));

  display.setScaledDimension(4000, 4000);
  EXPECT_EQ(frameSize(), (Size{1080, 1920}));
}

}  // namespace
