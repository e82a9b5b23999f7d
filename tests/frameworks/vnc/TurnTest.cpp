#include "DesktopFixture.h"

namespace {

using namespace std::chrono_literals;
using sim::HeadUnit;
using sim::Size;
using testing::ElementsAre;
using testing::FieldsAre;
using BlockInfo = CommonAPIService::FbBlockInfo_Tag;
namespace msg = sim::msg;

constexpr uint16_t kUiLayout = 0x400;

// A server configured for landscape. Every pixel of the picture tells its place, so that a frame
// read with the other row width shows.
class Turns : public DesktopFixture {
 protected:
  static constexpr Size kUpright{kPanel.height, kPanel.width};

  Turns() { screen().setPainter(sim::paintPlaces); }

  static void askForTheOtherLayout(HeadUnit& car) {
    car.send(msg::framebufferBlocking({0, 0, kPanel.width, kPanel.height}, 7, kUiLayout));
    car.sync();
  }

  static HeadUnit::Profile withoutContext() {
    HeadUnit::Profile profile = displayOf(kPanel);
    profile.encodings = {sim::encoding::kRaw, sim::encoding::kMirrorLink,
                         sim::encoding::kDesktopSize};
    return profile;
  }

  static HeadUnit::Profile plain() {
    HeadUnit::Profile profile = displayOf(kPanel);
    profile.encodings = {sim::encoding::kRaw, sim::encoding::kMirrorLink};
    return profile;
  }
};

// The phone reports a turn that the library asks for after the time that the test names.
class LayoutRequests : public Turns, public testing::WithParamInterface<std::chrono::milliseconds> {
 protected:
  LayoutRequests() {
    phone.state.update([](sim::Device::State& s) { s.turnReportDelay = GetParam(); });
  }
};

TEST_P(LayoutRequests, TurnThePictureUntilTheirHeadUnitLeaves) {
  HeadUnit car = connect();
  car.fetchPicture();
  ASSERT_EQ(car.picture(), screen().picture());

  askForTheOtherLayout(car);
  EXPECT_EQ(phone.feature(QEL_FEATURE_FB_ORIENTATION), QEL_FB_ORIENTATION_PORTRAIT);
  car.awaitPicture(screen().picture());
  EXPECT_EQ(car.picture().size(), kUpright);
  for (const uint32_t colour : {0xFF0000, 0x00FF00}) {
    screen().draw([colour](sim::Picture& picture) { picture.fill({3, 5, 40, 20}, colour); });
    car.fetchPicture(true);
    EXPECT_EQ(car.picture(), screen().picture());
  }

  car.close();
  ASSERT_TRUE(awaitRelease());
  EXPECT_EQ(phone.feature(QEL_FEATURE_FB_ORIENTATION), QEL_FB_ORIENTATION_LANDSCAPE);
  for (const HeadUnit::Profile& profile :
       {displayOf(kPanel), withoutContext(), fixedSize(), plain()}) {
    HeadUnit next = connect(profile);
    next.fetchPicture();
    EXPECT_EQ(next.picture(), screen().picture()) << profile.encodings.size() << " encodings";
    next.close();
    ASSERT_TRUE(awaitRelease());
  }
}

TEST_P(LayoutRequests, TurnThePhoneBackAndForth) {
  HeadUnit car = connect();
  car.fetchPicture();
  for (const Size size : {kUpright, kPanel}) {
    askForTheOtherLayout(car);
    car.awaitPicture(screen().picture());
    EXPECT_EQ(car.picture().size(), size);
  }
}

TEST_F(Turns, ALayoutRequestTurnsThePhoneOnlyForAHeadUnitThatCanBeToldOfAnotherSize) {
  const auto reports = recordsOf<BlockInfo>(COMMON_API_EVT_FB_BLOCKING);
  for (const HeadUnit::Profile& profile : {fixedSize(), plain()}) {
    HeadUnit car = connect(profile);
    askForTheOtherLayout(car);
    EXPECT_THAT(reports->take(), ElementsAre(FieldsAre(0, kUiLayout, 7, testing::_)));
    EXPECT_EQ(phone.feature(QEL_FEATURE_FB_ORIENTATION), QEL_FB_ORIENTATION_LANDSCAPE);
    car.fetchPicture();
    EXPECT_EQ(car.picture(), screen().picture());
    car.close();
    ASSERT_TRUE(awaitRelease());
  }
}

TEST_F(Turns, ThePictureFollowsThePhoneEitherWayFromTheFirstRequest) {
  for (const HeadUnit::Profile& profile : {displayOf(kPanel), withoutContext()}) {
    phone.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_PORTRAIT);
    HeadUnit car = connect(profile);
    car.fetchPicture();
    EXPECT_EQ(car.picture(), screen().picture()) << profile.encodings.size() << " encodings";
    EXPECT_EQ(car.picture().size(), kUpright);

    for (const int orientation : {QEL_FB_ORIENTATION_LANDSCAPE, QEL_FB_ORIENTATION_PORTRAIT}) {
      phone.change(QEL_FEATURE_FB_ORIENTATION, orientation);
      car.awaitPicture(screen().picture());
    }
    EXPECT_EQ(car.picture().size(), kUpright);
    EXPECT_THAT(engineEvents.take(), testing::IsEmpty()) << "no application had to go";
    car.close();
    ASSERT_TRUE(awaitRelease());
  }
}

// The phone reports the turns that the library asks for only when the test says so.
class UnreportedTurns : public Turns {
 protected:
  UnreportedTurns() {
    phone.state.update([](sim::Device::State& s) { s.reportsTurns = false; });
  }

  void report() { phone.raise(QEL_FB_ORIENTATION_EVT, phone.feature(QEL_FEATURE_FB_ORIENTATION)); }
};

TEST_F(UnreportedTurns, NoPictureGoesOutBetweenALayoutRequestsTurnAndItsReport) {
  HeadUnit car = connect();
  car.fetchPicture();
  askForTheOtherLayout(car);
  car.requestUpdate();
  EXPECT_THAT(settle<sim::Update>(car), testing::IsEmpty());

  report();
  car.fetchPicture();
  EXPECT_EQ(car.picture(), screen().picture());
  EXPECT_EQ(car.picture().size(), kUpright);
}

TEST_F(UnreportedTurns, APhoneThatSaysNothingIsServedInTheShapeKnownOnceTheLimitHasPassed) {
  phone.state.update([](sim::Device::State& s) { s.turnsWhenAsked = false; });
  HeadUnit car = connect();
  car.fetchPicture();
  askForTheOtherLayout(car);
  car.requestUpdate();
  EXPECT_THAT(settle<sim::Update>(car), testing::IsEmpty());

  EXPECT_GE(platform.timer.fire().value_or(0), 2000) << "a slow phone's report fits in";
  car.receive<sim::Update>();
  EXPECT_EQ(car.picture(), screen().picture());
}

TEST_F(Turns, ALayoutRequestThatTheHostRefusesHoldsNoPicture) {
  onServiceEvent.set([](int evt, void* data) {
    if (evt == COMMON_API_EVT_FB_BLOCKING) static_cast<BlockInfo*>(data)->result = 1;
  });
  HeadUnit car = connect();
  car.fetchPicture();
  askForTheOtherLayout(car);
  screen().draw([](sim::Picture& picture) { picture.fill({3, 5, 40, 20}, 0xFF0000); });
  car.fetchPicture();
  EXPECT_EQ(car.picture(), screen().picture());
}

// Whether the phone turns while the head unit is connected or before, a head unit that cannot be
// told of another size keeps its last picture until the phone is back in the shape that it was
// given.
TEST_F(Turns, AHeadUnitOfAFixedSizeGetsNoFrameOfTheOtherShape) {
  for (const bool turnedFirst : {false, true}) {
    for (const HeadUnit::Profile& profile : {fixedSize(), plain()}) {
      SCOPED_TRACE(testing::Message()
                   << profile.encodings.size() << " encodings, turned first " << turnedFirst);
      if (turnedFirst) phone.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_PORTRAIT);
      HeadUnit car = connect(profile);
      if (!turnedFirst) {
        car.fetchPicture();
        ASSERT_EQ(car.picture(), screen().picture());
        phone.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_PORTRAIT);
      }
      car.requestUpdate();
      EXPECT_THAT(settle<sim::Update>(car), testing::IsEmpty());
      EXPECT_THAT(engineEvents.take(),
                  ElementsAre(FieldsAre(VNC_SRV_TERMINATE_TOP_APP_NOTIFICATION, 0)));

      phone.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_LANDSCAPE);
      car.receive<sim::Update>();
      EXPECT_EQ(car.picture(), screen().picture());
      car.close();
      ASSERT_TRUE(awaitRelease());
    }
  }
}

// A phone may report a turn late, and with the orientation that the turn gave it, when the library
// has already turned it back for the next head unit.
TEST_F(Turns, ALateReportOfATurnUndoneSinceIsNotFollowed) {
  phone.state.update([](sim::Device::State& s) { s.reportsTurns = false; });
  const struct {
    HeadUnit::Profile profile;
    uint32_t colour;
  } cases[] = {{displayOf(kPanel), 0xFF0000}, {fixedSize(), 0x00FF00}};
  for (const auto& [profile, colour] : cases) {
    HeadUnit first = connect();
    askForTheOtherLayout(first);
    first.close();
    ASSERT_TRUE(awaitRelease());
    ASSERT_EQ(phone.feature(QEL_FEATURE_FB_ORIENTATION), QEL_FB_ORIENTATION_LANDSCAPE);

    HeadUnit car = connect(profile);
    car.fetchPicture();
    engineEvents.take();
    phone.raise(QEL_FB_ORIENTATION_EVT, QEL_FB_ORIENTATION_PORTRAIT);
    screen().draw([colour = colour](sim::Picture& picture) {
      picture.fill({3, 5, 40, 20}, colour);
    });
    car.fetchPicture(true);
    EXPECT_EQ(car.picture(), screen().picture()) << profile.encodings.size() << " encodings";
    EXPECT_THAT(engineEvents.take(), testing::IsEmpty()) << "no application had to go";
    car.close();
    ASSERT_TRUE(awaitRelease());
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, LayoutRequests, testing::Values(0ms, 300ms),
                         [](const auto& reported) {
                           return reported.param == 0ms ? "AtOnce" : "Later";
                         });

}  // namespace
