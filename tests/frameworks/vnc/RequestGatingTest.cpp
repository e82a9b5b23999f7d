#include "DesktopFixture.h"
#include "TmDesktopHostEvents.h"

namespace {

using sim::HeadUnit;
using sim::Update;
using testing::_;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;
namespace msg = sim::msg;

// The host answers no offer by itself.
class ContextGating : public DesktopFixture {
 protected:
  ContextGating() { onOffer.set(nullptr); }

  void nameApplication(uint32_t appId, bool portraitOnly = false) {
    TmCtxInfo context = kForegroundApp;
    context.appId = appId;
    context.orientation = portraitOnly;
    EXPECT_TRUE(tellDesktop(DISPLAY_APP_CONTEXT_INFO, &context));
  }
};

TEST_F(ContextGating, HoldsRequestsUntilTheHostAnswersOne) {
  HeadUnit car = connect();
  nameApplication(1);
  car.requestUpdate();
  car.requestUpdate();
  tellDesktop(DISPLAY_APP_CONTEXT_INFO, nullptr);
  EXPECT_THAT(settle<Update>(car), IsEmpty());
  EXPECT_EQ(offers.get(), 3) << "when built, and for each request";

  nameApplication(2);
  const std::vector<Update> updates = settle<Update>(car);
  ASSERT_EQ(updates.size(), 1U);
  EXPECT_THAT(updates[0].contexts,
              ElementsAre(FieldsAre(sim::Rect{0, 0, 160, 90}, 2, 0x80, 0x60, 0x10001, 2, _)));

  nameApplication(3);
  EXPECT_THAT(settle<Update>(car), IsEmpty()) << "nothing was asked for";
  EXPECT_EQ(car.fetchPicture(true).contexts.at(0).appId, 3U);
  EXPECT_EQ(offers.get(), 3);
}

TEST_F(ContextGating, DoesNotApplyToAHeadUnitThatWantsNoContext) {
  HeadUnit car = connect({{sim::encoding::kRaw, sim::encoding::kMirrorLink}});
  nameApplication(1);
  EXPECT_THAT(car.fetchPicture().contexts, IsEmpty());
  EXPECT_EQ(offers.get(), 1);
}

TEST_F(ContextGating, BlocksAPortraitApplicationUnlessTheHeadUnitCanTurn) {
  HeadUnit car = connect();
  car.requestUpdate();
  car.sync();
  nameApplication(0x80000005, true);
  EXPECT_THAT(settle<Update>(car), IsEmpty());
  EXPECT_THAT(engineEvents.take(),
              ElementsAre(FieldsAre(VNC_SRV_FRAMEBUFFER_BLOCK_NOTIFICATION, 0x80000005)));

  sim::ClientDisplay display{kPanel};
  display.configuration = sim::ClientDisplay::kOrientationSwitch;
  car.send(msg::displayConfiguration(display));
  car.sync();
  nameApplication(5, true);
  EXPECT_EQ(car.receive<Update>().contexts.at(0).appId, 5U);
  EXPECT_THAT(engineEvents.take(), IsEmpty());
}

TEST_F(ContextGating, TerminatesAFirstApplicationInPortraitOnlyAtAFixedSize) {
  phone.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_PORTRAIT);
  HeadUnit car = connect(fixedSize());
  car.requestUpdate();
  EXPECT_THAT(engineEvents.take(1),
              ElementsAre(FieldsAre(VNC_SRV_TERMINATE_TOP_APP_NOTIFICATION, 0)));

  car.send(msg::setEncodings(HeadUnit::Profile().encodings));
  car.requestUpdate();
  car.sync();
  EXPECT_THAT(engineEvents.take(), IsEmpty());
}

// Only a head unit that waits for the host's context has the application ended by a phone that
// cannot say where it stands; one without context information is served as it always was.
TEST_F(ContextGating, APhoneWithoutAnOrientationEndsTheApplicationOnlyForContext) {
  phone.state.update([](sim::Device::State& s) { s.features.erase(QEL_FEATURE_FB_ORIENTATION); });
  for (const bool context : {false, true}) {
    HeadUnit::Profile profile = fixedSize();
    if (!context) profile.encodings = {sim::encoding::kRaw, sim::encoding::kMirrorLink};
    HeadUnit car = connect(profile);
    car.requestUpdate();
    if (context) {
      EXPECT_THAT(engineEvents.take(1),
                  ElementsAre(FieldsAre(VNC_SRV_TERMINATE_TOP_APP_NOTIFICATION, 0)));
    } else {
      EXPECT_TRUE(car.receive<Update>().pixels.has_value());
      EXPECT_THAT(engineEvents.take(), IsEmpty());
    }
    car.close();
    ASSERT_TRUE(awaitRelease());
  }
}

TEST_F(ContextGating, ThePhonesEventsSendNoPictureThatIsHeldOrWasNeverAskedFor) {
  HeadUnit car = connect();
  for (const bool requested : {false, true}) {
    if (requested) car.requestUpdate();
    car.sync();
    phone.change(QEL_FEATURE_DEVICE_LOCK, QEL_DEVICE_LOCKED);
    phone.change(QEL_FEATURE_DEVICE_LOCK, QEL_DEVICE_UNLOCKED);
    phone.change(QEL_FEATURE_INSTALLING, QEL_INSTALLING_SETUP_WIZARD);
    phone.change(QEL_FEATURE_INSTALLING, QEL_INSTALLING_NONE);
    EXPECT_THAT(settle<Update>(car), IsEmpty()) << requested;
  }
}

using EarlyRequest = DesktopFixture;

// As libvncclient does, a head unit may ask for the picture before it has described its display.
TEST_F(EarlyRequest, IsAnsweredOnceTheHeadUnitHasDescribedItsDisplay) {
  screen().setPainter(sim::paintPlaces);
  for (const bool context : {false, true}) {
    HeadUnit::Profile profile = displayOf(kPanel);
    if (!context) profile.encodings = {sim::encoding::kRaw, sim::encoding::kMirrorLink};
    HeadUnit car(port());
    car.handshake();
    car.send(msg::setEncodings(profile.encodings));
    car.receive<sim::ServerDisplay>();
    car.requestUpdate();
    EXPECT_THAT(settle<Update>(car), IsEmpty()) << context;

    car.send(msg::displayConfiguration(profile.display));
    car.receive<Update>();
    EXPECT_EQ(car.picture(), screen().picture()) << context;
    car.close();
    ASSERT_TRUE(awaitRelease());
  }
}

class StillPictures : public DesktopFixture {
 protected:
  static constexpr uint32_t kLive = 0xC0FFEE;
  static constexpr uint32_t kLocked = sim::Device::kStillColours[QEL_SCREEN_LOCKED];
  static constexpr uint32_t kInstalling = sim::Device::kStillColours[QEL_SCREEN_INSTALLING];
  static constexpr uint32_t kWizard = sim::Device::kStillColours[QEL_SCREEN_SETUP_WIZARD];

  StillPictures() {
    screen().setPainter([](sim::Picture& picture) { picture.fill(kLive); });
  }

  // The next update, which must leave the head unit showing one colour.
  static uint32_t nextColour(HeadUnit& car) {
    car.receive<Update>();
    const uint32_t colour = car.picture().at(0, 0);
    EXPECT_EQ(car.picture(), sim::Picture(kPanel, colour));
    return colour;
  }

  static uint32_t fetchColour(HeadUnit& car) {
    car.requestUpdate();
    return nextColour(car);
  }
};

TEST_F(StillPictures, ThePhonesStateAtTheFirstRequestChoosesThePicture) {
  const struct {
    int lock, installing;
    uint32_t shown;
  } cases[] = {
      {QEL_DEVICE_UNLOCKED, QEL_INSTALLING_NONE, kLive},
      {QEL_DEVICE_UNLOCKED, QEL_INSTALLING_ACTIVE, kInstalling},
      {QEL_DEVICE_LOCKED, QEL_INSTALLING_SETUP_WIZARD, kWizard},
      {QEL_DEVICE_LOCKED, QEL_INSTALLING_NONE, kLocked},
      {-1, QEL_INSTALLING_NONE, kLocked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lock << ", " << c.installing);
    phone.state.update([](sim::Device::State& s) { s.lockedDisplay = false; });
    phone.change(QEL_FEATURE_DEVICE_LOCK, c.lock);
    phone.change(QEL_FEATURE_INSTALLING, c.installing);
    HeadUnit car = connect();
    EXPECT_EQ(fetchColour(car), c.shown);
    EXPECT_EQ(phone.state.get().lockedDisplay, c.lock != QEL_DEVICE_UNLOCKED);
    car.close();
    ASSERT_TRUE(awaitRelease());
  }
}

TEST_F(StillPictures, UnlockingRepeatsTheRequestAndEndsTheCheckForGood) {
  phone.change(QEL_FEATURE_DEVICE_LOCK, QEL_DEVICE_LOCKED);
  HeadUnit car = connect();
  EXPECT_EQ(fetchColour(car), kLocked);
  phone.change(QEL_FEATURE_DEVICE_LOCK, QEL_DEVICE_UNLOCKED);
  EXPECT_EQ(nextColour(car), kLive);
  EXPECT_FALSE(phone.state.get().lockedDisplay);

  phone.change(QEL_FEATURE_DEVICE_LOCK, QEL_DEVICE_LOCKED);
  EXPECT_EQ(fetchColour(car), kLive);
  phone.change(QEL_FEATURE_DEVICE_LOCK, QEL_DEVICE_UNLOCKED);
  EXPECT_THAT(settle<Update>(car), IsEmpty());
}

TEST_F(StillPictures, AnInstallationOutlastsTheLockAndSendsItsChangesUnasked) {
  phone.change(QEL_FEATURE_DEVICE_LOCK, QEL_DEVICE_LOCKED);
  phone.change(QEL_FEATURE_INSTALLING, QEL_INSTALLING_ACTIVE);
  HeadUnit car = connect();
  EXPECT_EQ(fetchColour(car), kInstalling);
  phone.change(QEL_FEATURE_DEVICE_LOCK, QEL_DEVICE_UNLOCKED);
  EXPECT_THAT(settle<Update>(car), IsEmpty());

  phone.change(QEL_FEATURE_INSTALLING, QEL_INSTALLING_SETUP_WIZARD);
  EXPECT_EQ(nextColour(car), kWizard);
  phone.change(QEL_FEATURE_INSTALLING, QEL_INSTALLING_NONE);
  EXPECT_EQ(nextColour(car), kLive);

  phone.change(QEL_FEATURE_INSTALLING, QEL_INSTALLING_ACTIVE);
  EXPECT_THAT(settle<Update>(car), IsEmpty());
  EXPECT_EQ(fetchColour(car), kLive);
}

TEST_F(StillPictures, TheEndOfAnInstallationAnswersAnIncrementalRequestInFull) {
  HeadUnit car = connect();
  car.fetchPicture();
  car.requestUpdate(true);
  ASSERT_THAT(settle<Update>(car), IsEmpty());
  phone.raise(QEL_INSTALLING_EVT, QEL_INSTALLING_NONE);
  EXPECT_THAT(settle<Update>(car), testing::SizeIs(1)) << "although no pixel has changed";
}

TEST_F(StillPictures, AnUnlockThatSeemsNoChangeCountsOnlyAfterAStatusRequest) {
  HeadUnit car = connect();
  // Without an event, so the device status goes on taking the phone for unlocked.
  phone.state.update(
      [](sim::Device::State& s) { s.features[QEL_FEATURE_DEVICE_LOCK] = QEL_DEVICE_LOCKED; });
  EXPECT_EQ(fetchColour(car), kLocked);
  phone.change(QEL_FEATURE_DEVICE_LOCK, QEL_DEVICE_UNLOCKED);
  EXPECT_THAT(settle<Update>(car), IsEmpty());

  car.send(msg::deviceStatusRequest(0));
  car.receive<sim::DeviceStatus>();
  phone.raise(QEL_DEVICE_LOCK_EVT, QEL_DEVICE_UNLOCKED);
  EXPECT_EQ(nextColour(car), kLive);
}

class Blocking : public DesktopFixture {
 protected:
  using BlockInfo = CommonAPIService::FbBlockInfo_Tag;

  Blocking() : DesktopFixture(withDetailedLog()) { car.fetchPicture(); }

  void block(uint16_t reason) {
    car.send(msg::framebufferBlocking({10, 20, 65530, 40}, 7, reason));
    car.sync();
  }

  HeadUnit car = connect();
};

TEST_F(Blocking, IsLiftedByTheHeadUnitsNextRequests) {
  const struct {
    uint16_t reason;
    bool hostHandlesIt;
    int liftedBy;
  } cases[] = {{0x001, false, 0}, {0x100, false, 1}, {0x200, true, 1}, {0x001, true, 2},
               {0x002, true, 2},  {0x201, true, 2},  {0x004, true, 0}};
  const auto reports = recordsOf<BlockInfo>(COMMON_API_EVT_FB_BLOCKING);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    CommonAPIService::FbCntxtInfo_Tag context{1, 1, 7, 0, 0, 0, {}};
    service().setFbCtxtInfo(context, 0, c.hostHandlesIt);
    block(c.reason);
    EXPECT_THAT(reports->take(),
                ElementsAre(FieldsAre(0, c.reason, 7, FieldsAre(20, 10, 65540, 60))));
    for (int request = 1; request <= 3; ++request) {
      car.fetchPicture();
      car.sync();
      if (request == c.liftedBy) {
        EXPECT_THAT(reports->take(), ElementsAre(FieldsAre(0, -1, -1, _)));
      }
      EXPECT_THAT(reports->take(), IsEmpty()) << request;
    }
  }
}

TEST_F(Blocking, EachNotificationStartsTheCountAnew) {
  CommonAPIService::FbCntxtInfo_Tag context{1, 1, 7, 0, 0, 0, {}};
  service().setFbCtxtInfo(context, 0, true);
  const auto reports = recordsOf<BlockInfo>(COMMON_API_EVT_FB_BLOCKING);
  for (int round = 0; round < 2; ++round) {
    block(0x001);
    car.fetchPicture();
  }
  car.sync();
  EXPECT_THAT(reports->take(), testing::Each(FieldsAre(0, 0x001, 7, _))) << "it is not lifted";
}

TEST_F(Blocking, AHiddenPictureWithdrawsTheOutstandingRequest) {
  car.requestUpdate(true);
  settle<Update>(car);
  const size_t pollingEnded = log.count("run: while");
  block(0x100);
  ASSERT_TRUE(log.waitFor("run: while", pollingEnded + 1));
  screen().draw([](sim::Picture& picture) { picture.fill(0xFFFFFF); });
  EXPECT_THAT(settle<Update>(car), IsEmpty());
  car.awaitPicture(screen().picture());
}

TEST_F(Blocking, AWrongLayoutTurnsThePhoneUnlessTheHostAnswers) {
  constexpr uint16_t kUiLayout = 0x400;
  block(kUiLayout);
  EXPECT_EQ(phone.feature(QEL_FEATURE_FB_ORIENTATION), QEL_FB_ORIENTATION_PORTRAIT);
  block(kUiLayout);
  EXPECT_EQ(phone.feature(QEL_FEATURE_FB_ORIENTATION), QEL_FB_ORIENTATION_LANDSCAPE);

  onServiceEvent.set([](int evt, void* data) {
    if (evt == COMMON_API_EVT_FB_BLOCKING) static_cast<BlockInfo*>(data)->result = 1;
  });
  block(kUiLayout);
  EXPECT_EQ(phone.feature(QEL_FEATURE_FB_ORIENTATION), QEL_FB_ORIENTATION_LANDSCAPE);
}

// The host draws its stills in the frame's shape, with a pattern that shows which way is up.
class UprightStills : public DesktopFixture,
                      public testing::WithParamInterface<sim::Screen::Format> {
 protected:
  // The server starts in portrait, and follows the phone when it turns to landscape.
  UprightStills() : DesktopFixture(onPanel(GetParam())) {
    phone.state.update([](sim::Device::State& s) { s.patternedStills = true; });
    phone.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_PORTRAIT);
  }

  static Options onPanel(sim::Screen::Format format) {
    Options options;
    options.screen.format = format;
    options.config.fbOrientation = QEL_FB_ORIENTATION_PORTRAIT;
    return options;
  }

  // As the head unit should see the still, in the phone's own pixel format.
  static sim::Picture still(QelScreenE screen, sim::Size size) {
    sim::Picture picture(size);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) picture.at(x, y) = sim::Device::stillPixel(screen, x, y);
    }
    switch (GetParam()) {
      case sim::Screen::Format::kRgb16:
        return sim::seenThrough(picture, sim::kRgb565, sim::kRgb565);
      case sim::Screen::Format::kBgr16:
        return sim::seenThrough(picture, sim::kBgr565, sim::kBgr565);
      default:
        return picture;
    }
  }
};

TEST_P(UprightStills, ShowTheLockImageUprightAndInTrueColourAsThePhoneTurns) {
  phone.change(QEL_FEATURE_DEVICE_LOCK, QEL_DEVICE_LOCKED);
  HeadUnit car = connect();
  car.fetchPicture();
  EXPECT_EQ(car.picture(), still(QEL_SCREEN_LOCKED, {kPanel.height, kPanel.width}));

  phone.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_LANDSCAPE);
  car.fetchPicture();
  EXPECT_EQ(car.picture(), still(QEL_SCREEN_LOCKED, kPanel));
}

INSTANTIATE_TEST_SUITE_P(Panels, UprightStills,
                         testing::Values(sim::Screen::Format::kXrgb32, sim::Screen::Format::kXbgr32,
                                         sim::Screen::Format::kRgb16, sim::Screen::Format::kBgr16));

}  // namespace
