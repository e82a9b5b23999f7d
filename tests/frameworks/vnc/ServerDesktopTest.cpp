#include <atomic>
#include <future>

#include "DesktopFixture.h"
#include "TmServerDesktop.h"

namespace {

using sim::HeadUnit;
using sim::Size;
using sim::Update;
using testing::_;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;
namespace encoding = sim::encoding;
namespace msg = sim::msg;

class ServerDesktop : public DesktopFixture {
 protected:
  explicit ServerDesktop(const Options& options = {}) : DesktopFixture(options) {
    screen().setPainter(sim::paintPlaces);
  }

  // Returns the size that the head unit is told of, if any, once it has the whole picture.
  static std::optional<Size> configure(HeadUnit& car, Size pixels) {
    car.send(msg::displayConfiguration({pixels}));
    car.requestUpdate();
    const std::optional<Size> told = car.receive<Update>().desktopSize;
    if (told) car.fetchPicture();
    EXPECT_EQ(car.picture(), screen().picture()) << pixels;
    return told;
  }
};

TEST_F(ServerDesktop, AnnouncesThePhoneAndNegotiatesItsInput) {
  HeadUnit::Profile profile;
  profile.events.knobKeys = 0x01FF;
  HeadUnit car(port());
  const HeadUnit::Negotiation said = car.negotiate(profile);
  EXPECT_THAT(said.init, FieldsAre(kPanel, sim::kXrgb8888, "TMDesktop"));
  EXPECT_THAT(said.display, FieldsAre(1, 1, 8, Size{1, 1}, 0x008F8181));
  EXPECT_THAT(said.events,
              FieldsAre("en", "us", "en", "us", 0xEF, 0xF7F7, 0x3FF, 0xC09, 0xFF010103));

  EXPECT_EQ(service().getEventConfig().Knob, 0xEFU);
  EXPECT_STREQ(service().getEventConfig().i8_UILangCode, "fr");
  EXPECT_EQ(service().getVkbSupport(), 0x0100U);
  EXPECT_EQ(service().getClientPixelFormat().ui8_bitsPerPixel, 32);
}

TEST(KnobMask, HasOneBitForEachKnobThatFits) {
  EXPECT_EQ(TmServerDesktop::fillKnobConfigInfo(3, -1), 0U);
  EXPECT_EQ(TmServerDesktop::fillKnobConfigInfo(0, 1), 0x0101U);
  EXPECT_EQ(TmServerDesktop::fillKnobConfigInfo(7, INT32_MAX), 0x80808080U);
}

TEST_F(ServerDesktop, SendsNoPictureBeforeTheDisplayConfiguration) {
  HeadUnit car(port());
  car.handshake();
  car.send(msg::setEncodings({encoding::kRaw, encoding::kMirrorLink}));
  car.requestUpdate();
  EXPECT_THAT(settle<Update>(car), IsEmpty());
  EXPECT_EQ(configure(car, kPanel), std::nullopt);
}

TEST_F(ServerDesktop, TellsTheHeadUnitAndTheHostOfEachNewSize) {
  HeadUnit car = connect();
  EXPECT_EQ(configure(car, kPanel), std::nullopt);
  EXPECT_EQ(configure(car, {80, 48}), (Size{80, 45}));
  EXPECT_THAT(service().getDisplayConfig(), FieldsAre(80, 45, 80, 48, 154, 86, 900, 0));
  EXPECT_THAT(serviceEvents.take(),
              testing::Contains(FieldsAre(COMMON_API_EVT_DISPLAY_BUFFER_QUEUE, testing::Ne(0))));
  EXPECT_EQ(configure(car, {80, 48}), (Size{80, 45}));
  EXPECT_EQ(configure(car, {0, 48}), kPanel) << "a side of 0 ends the scaling";
  EXPECT_EQ(configure(car, {0, 0}), std::nullopt);
}

TEST_F(ServerDesktop, GivesAPictureToAHeadUnitOfAnySize) {
  HeadUnit car = connect();
  for (const Size named : {Size{1, 1}, Size{2, 2}, Size{1, 65535}, Size{65535, 1}, Size{15, 8}}) {
    EXPECT_EQ(configure(car, named), (Size{16, 9})) << named;
  }
}

TEST_F(ServerDesktop, DoesNotScaleForAHeadUnitThatCannotBeTold) {
  HeadUnit car = connect(fixedSize());
  EXPECT_EQ(configure(car, {80, 45}), std::nullopt);
  EXPECT_THAT(service().getDisplayConfig(), FieldsAre(160, 90, 80, 45, _, _, _, _));
  car.tap(30, 20);
  EXPECT_EQ(phone.pointers.next(), (sim::PointerInput{30, 20, QEL_INPUT_PRESS}));
}

class ServerDesktopOnALongPanel : public ServerDesktop {
 protected:
  ServerDesktopOnALongPanel() : ServerDesktop(withPanel({200, 90})) {}
};

TEST_F(ServerDesktopOnALongPanel, ShrinksTheFrameForAHeadUnitThatNamesThePanelsSize) {
  HeadUnit car = connect(displayOf({0, 0}));
  EXPECT_EQ(configure(car, {200, 90}), (Size{160, 90}));
}

class ServerDesktopInPortrait : public ServerDesktop {
 protected:
  ServerDesktopInPortrait() : ServerDesktop({{{90, 160}}, {QEL_FB_ORIENTATION_PORTRAIT, 0}}) {}
};

TEST_F(ServerDesktopInPortrait, FollowsAFirstApplicationInLandscape) {
  HeadUnit car = connect(displayOf({0, 0}));
  EXPECT_EQ(car.picture().size(), (Size{90, 160}));
  car.requestUpdate();
  EXPECT_EQ(car.receive<Update>().desktopSize, kPanel);
  car.fetchPicture();
  EXPECT_EQ(car.picture(), screen().picture());
}

TEST_F(ServerDesktop, AppliesThePixelFormatAndEachListOfEncodingsOnItsOwn) {
  HeadUnit car = connect();
  car.send(msg::setEncodings({encoding::kH264, encoding::kRaw}));
  car.sync();
  EXPECT_TRUE(screen().activity.get().h264);

  car.send(msg::setEncodings({encoding::kSrle, encoding::kH264}));
  car.send(msg::cutText("is discarded"));
  car.send(msg::virtualKeyboardRequest(1));
  car.setPixelFormat(sim::kRgb565);
  EXPECT_EQ(car.fetchPicture().pixels->encoding, encoding::kSrle);
  EXPECT_EQ(car.picture(), seenThrough(screen().picture(), sim::kRgb565));
  EXPECT_FALSE(screen().activity.get().h264);
  EXPECT_EQ(service().getClientPixelFormat().ui16_greenMax, 63);
}

TEST_F(ServerDesktop, ServesPixelsOfWholeBytesHoweverOddTheirChannels) {
  HeadUnit car = connect();
  for (const uint8_t bits : {8, 16, 24, 32}) {
    car.setPixelFormat({bits, 255, {0, 40}, {0xFFFF, 31}, {1, 0}, bits == 16});
    EXPECT_NO_THROW(car.fetchPicture()) << "an update out of step with its format fails";
    EXPECT_EQ(service().getClientPixelFormat().ui8_bitsPerPixel, bits);
  }
}

TEST_F(ServerDesktop, PassesAudioBlockingAndTheDisplaySurfaceOn) {
  HeadUnit car = connect();
  const auto blockings =
      recordsOf<CommonAPIService::AudioBlockInfo_Tag>(COMMON_API_EVT_AUDIO_BLOCKING);
  car.send(msg::audioBlocking(9, 0x0100));
  car.send(msg::audioBlocking(9, 0));
  EXPECT_THAT(blockings->take(2), ElementsAre(FieldsAre(0x0100, 9, _), FieldsAre(0, 9, _)));

  int surface = 0;
  EXPECT_EQ(service().setDisplaySurface(&surface), sim::Screen::kSurfaceAccepted);
  EXPECT_EQ(screen().activity.get().surface, &surface);
}

TEST_F(ServerDesktop, LeavesNothingBehind) {
  HeadUnit car = connect();
  EXPECT_EQ(phone.state.get().registeredEvents, 256 | 1 | 2048 | 8 | 512);
  car.send(msg::deviceStatusRequest(sim::status::on(sim::status::kNightMode)));
  car.fetchPicture();
  car.requestUpdate(true);
  car.sync();
  serviceEvents.take();

  car.close();
  ASSERT_TRUE(awaitRelease());
  EXPECT_THAT(serviceEvents.take(), ElementsAre(FieldsAre(COMMON_API_EVT_REMOTE_DISPLAY, 0),
                                                FieldsAre(COMMON_API_EVT_DISPLAY_CONFIG, 0),
                                                FieldsAre(COMMON_API_EVT_CLIENT_EVENT_CONFIG, 0),
                                                FieldsAre(COMMON_API_EVT_PIXEL_FORMAT, _),
                                                FieldsAre(COMMON_API_EVT_NIGHT_MODE, 0)));
  EXPECT_FALSE(service().isSetServerEventConfig());
  EXPECT_EQ(phone.state.get().registeredEvents, 0);
  EXPECT_EQ(screen().activity.get().displayObjects, 0);
  EXPECT_EQ(screen().activity.get().resets, 1);
}

// For the sanitizers. The last head unit goes with the server, and so on another thread.
TEST_F(ServerDesktop, ComesAndGoesWhileTheHostAndThePhoneKeepCalling) {
  std::atomic<bool> done = false;
  const auto keep = [&done](auto work) {
    return std::async(std::launch::async, [&done, work] {
      for (int turn = 0; !done; ++turn) {
        work(turn % 2);
        runOn(coreTask());
      }
    });
  };
  const auto host = keep([this](int on) {
    TmCtxInfo context = kForegroundApp;
    context.appId += on;
    tellDesktop(DISPLAY_APP_CONTEXT_INFO, &context);
    service().enableMicOnClient(on, on);
    service().getEventMapping();
  });
  const auto user = keep([this](int on) {
    for (const auto event : {QEL_NIGHT_MODE_EVT, QEL_PRESENTATION_MODE_EVT, QEL_DEVICE_LOCK_EVT}) {
      phone.raise(event, on);
    }
    phone.raise(QEL_INSTALLING_EVT, on * QEL_INSTALLING_SETUP_WIZARD);
  });
  const std::shared_ptr<void> stop(nullptr, [&done](void*) { done = true; });

  for (int left = 10; left-- > 0;) {
    HeadUnit car = connect();
    car.send(msg::deviceStatusRequest(0));
    car.send(msg::key(0x30000200, true));
    car.fetchPicture();
    car.requestUpdate(true);
    if (left == 0) destroyServer();
    car.reset();
    ASSERT_TRUE(awaitRelease());
    EXPECT_EQ(phone.keys.take().size(), 2U);
    EXPECT_EQ(service().getNightMode(), QEL_FALSE);
  }
}

}  // namespace
