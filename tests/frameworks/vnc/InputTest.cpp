#include <sstream>

#include "DesktopFixture.h"
#include "TMClientInputHandler.h"

namespace {

using sim::EventMapping;
using sim::KeyInput;
using sim::PointerInput;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;
namespace msg = sim::msg;

constexpr uint32_t kReturn = 0xFF0D;
constexpr uint32_t kPhoneCall = 0x30000200;
constexpr uint32_t kPhoneEnd = 0x30000201;
constexpr uint32_t kMissingDeviceKey = 0x30000203;

KeyInput press(uint32_t key) { return {QEL_INPUT_PRESS, static_cast<int>(key)}; }
KeyInput release(uint32_t key) { return {QEL_INPUT_RELEASE, static_cast<int>(key)}; }

class Keys : public DesktopFixture {
 protected:
  Keys() : DesktopFixture(everyLevel()) {}

  static Options everyLevel() {
    Options options;
    options.logLevels = TestLog::kAll;
    return options;
  }

  bool logged(uint32_t key) const {
    const std::string decimal = std::to_string(key);
    std::ostringstream hex;
    hex << std::hex << key;
    return log.contains(decimal) || log.contains(hex.str());
  }

  std::vector<KeyInput> injected() {
    car.sync();
    return phone.keys.take();
  }

  bool timerIsArmed() {
    car.sync();
    return platform.timer.state.get().armedMs.has_value();
  }

  EventMapping requestMapping(uint32_t clientKey, uint32_t serverKey) {
    car.send(msg::eventMappingRequest(clientKey, serverKey));
    return car.receive<EventMapping>();
  }

  sim::HeadUnit car = connect();
};

TEST_F(Keys, ReachThePhoneUnlessItLacksThem) {
  const struct {
    uint32_t first, last;
    bool injected;
  } cases[] = {
      {0x2FFFFFFF, 0x30000008, true},  {0x30000009, 0x30000009, false},
      {0x3000000A, 0x30000010, true},  {0x300000FF, 0x3000010C, true},
      {0x300001FF, 0x30000202, true},  {0x30000203, 0x30000203, false},
      {0x30000204, 0x3000020A, true},  {0x3000020B, 0x3000020B, false},
      {0x3000020C, 0x30000210, true},  {0x300002FF, 0x30000309, true},
      {0x3000030A, 0x3000030F, false}, {0x30000310, 0x30000311, true},
      {0x30000312, 0x300003FF, false}, {0x30000400, 0x3000040A, true},
  };
  std::vector<KeyInput> expected;
  for (const auto& c : cases) {
    for (uint32_t key = c.first; key <= c.last; ++key) {
      car.pressKey(key);
      if (c.injected) expected.insert(expected.end(), {press(key), release(key)});
    }
  }
  EXPECT_EQ(injected(), expected);
  EXPECT_FALSE(timerIsArmed());
  EXPECT_TRUE(log.contains("This device/mulitmedia key is not mapped/handled"));
}

TEST_F(Keys, ARepeatedKeyIsReleasedOnceAndLeavesTheTimerAlone) {
  car.send(msg::key(kReturn, true));
  ASSERT_TRUE(timerIsArmed());
  const int armings = platform.timer.state.get().armings;
  car.send(msg::key(kReturn, true));
  car.send(msg::key(kReturn, false));
  car.send(msg::key(kReturn, false));
  EXPECT_THAT(injected(), ElementsAre(press(kReturn), press(kReturn), release(kReturn)));
  EXPECT_EQ(platform.timer.state.get().armings, armings);
}

TEST_F(Keys, TheTimerReleasesTheKeyThatStartedIt) {
  requestMapping(kMissingDeviceKey, kPhoneEnd);
  car.send(msg::key(kMissingDeviceKey, true));
  ASSERT_TRUE(timerIsArmed());
  const int armings = platform.timer.state.get().armings;
  car.send(msg::key('b', true));
  EXPECT_THAT(injected(), ElementsAre(press(kPhoneEnd), press('b')));
  EXPECT_GT(platform.timer.state.get().armings, armings);

  EXPECT_EQ(platform.timer.fire(), 5000);
  EXPECT_EQ(phone.keys.next(), release(kPhoneEnd));
  EXPECT_FALSE(timerIsArmed());

  car.send(msg::key(kMissingDeviceKey, false));
  car.send(msg::key('b', false));
  EXPECT_THAT(injected(), ElementsAre(release('b')));
}

TEST_F(Keys, ARepeatThatCrossesTheAutomaticReleaseCanStillBeReleased) {
  car.send(msg::key(kReturn, true));
  ASSERT_THAT(injected(), ElementsAre(press(kReturn)));
  // The phone takes no key meanwhile, so both threads stop just short of it.
  phone.keys.update([this](std::vector<KeyInput>&) {
    car.send(msg::key(kReturn, true));
    EXPECT_TRUE(log.waitFor("already present LONG PRESS TIME"));
    platform.timer.fire();
    EXPECT_TRUE(log.waitFor("simulate normal key release for"));
  });
  EXPECT_THAT(phone.keys.take(2), testing::UnorderedElementsAre(press(kReturn), release(kReturn)));

  car.send(msg::key(kReturn, false));
  EXPECT_THAT(injected(), ElementsAre(release(kReturn)));
}

TEST_F(Keys, AreLoggedWithTheirSymbolOnlyWhenTheyTypeNoText) {
  constexpr uint32_t kCharacter = 0x0101F600;  // beyond Latin-1, so that no other number is like it
  car.send(msg::key(kCharacter, true));
  car.send(msg::key(kCharacter, true));
  ASSERT_THAT(injected(), ElementsAre(press(kCharacter), press(kCharacter)));
  platform.timer.fire();
  EXPECT_EQ(phone.keys.next(), release(kCharacter));
  car.pressKey(kCharacter);
  car.pressKey(kPhoneCall);
  EXPECT_THAT(injected(), ElementsAre(press(kCharacter), release(kCharacter), press(kPhoneCall),
                                      release(kPhoneCall)));
  EXPECT_TRUE(log.contains("simulate normal key release for"));
  EXPECT_FALSE(logged(kCharacter));
  EXPECT_TRUE(logged(kPhoneCall));
}

TEST_F(Keys, AKeyThatIsRemappedWhileDownStaysWhatItWasUntilReleased) {
  car.send(msg::key(kPhoneCall, true));
  requestMapping(kPhoneCall, kPhoneEnd);
  car.send(msg::key(kPhoneCall, true));
  car.send(msg::key(kPhoneCall, false));
  car.pressKey(kPhoneCall);
  EXPECT_THAT(injected(), ElementsAre(press(kPhoneCall), press(kPhoneCall), release(kPhoneCall),
                                      press(kPhoneEnd), release(kPhoneEnd)));
}

TEST_F(Keys, OnlySoManyAreDownAtOnceAndNoneStaysDownWhenTheHeadUnitLeaves) {
  std::vector<KeyInput> presses;
  std::vector<KeyInput> releases;
  for (uint32_t key = 1; key <= TMClientInputHandler::kMaxPressedKeys; ++key) {
    car.send(msg::key(key, true));
    presses.push_back(press(key));
    releases.push_back(release(key));
  }
  car.send(msg::key(kReturn, true));
  EXPECT_EQ(injected(), presses);

  car.reset();
  ASSERT_TRUE(awaitRelease());
  EXPECT_EQ(phone.keys.take(), releases);
  EXPECT_FALSE(platform.timer.state.get().armedMs);
}

TEST_F(Keys, AreRemappedOnlyToNativeKeysOfTheirClass) {
  const auto reported = recordsOf<CommonAPIService::EventMapping_Tag>(COMMON_API_EVT_EVENT_MAPPING);
  const struct {
    uint32_t client, requested, answer;
  } cases[] = {
      {kPhoneEnd, 0, kPhoneEnd},  // only asks
      {kMissingDeviceKey, 0, 0},
      {kMissingDeviceKey, 0x3000020B, 0},    // not native
      {kPhoneCall, 0x30000401, kPhoneCall},  // another class
      {kReturn, kPhoneCall, 0},              // no class
      {kMissingDeviceKey, kPhoneCall, kPhoneCall},
      {0x30000310, 0x30000305, 0x30000305},
      {kMissingDeviceKey, 0, kPhoneCall},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(requestMapping(c.client, c.requested), FieldsAre(c.client, c.answer))
        << std::hex << c.requested;
  }
  EXPECT_THAT(reported->take(), ElementsAre(FieldsAre(kPhoneCall, kMissingDeviceKey),
                                            FieldsAre(0x30000305, 0x30000310)));
  EXPECT_EQ(service().getEventMapping(),
            "805306881=805306881;805306883=805306880;805307152=805307141;");
}

TEST_F(Keys, TheHeadUnitLearnsOnceWhichOfItsDeviceKeysThePhoneLacks) {
  sim::EventConfiguration events;
  events.deviceKeys = 0xC000000F;
  car.send(msg::eventConfiguration(events));
  EXPECT_THAT(settle<EventMapping>(car), IsEmpty()) << "it has not said that it takes mappings";

  events.keyConfiguration = sim::EventConfiguration::kEventMappingSupported;
  car.send(msg::eventConfiguration(events));
  car.send(msg::eventConfiguration(events));
  EXPECT_THAT(settle<EventMapping>(car),
              ElementsAre(FieldsAre(kMissingDeviceKey, 0), FieldsAre(0x3000021E, 0)));
  EXPECT_EQ(service().getEventMapping(), "");

  car.pressKey(kMissingDeviceKey);
  EXPECT_THAT(injected(), IsEmpty());
}

class Points : public DesktopFixture {
 protected:
  Points() : Points(kPanel) {}
  explicit Points(sim::Size panel) : DesktopFixture(withPanel(panel)) {}

  sim::Size landing(sim::HeadUnit& car, int x, int y) {
    car.tap(x, y);
    const PointerInput down = phone.pointers.take(2).at(0);
    return {down.x, down.y};
  }
};

TEST_F(Points, AreScaledFromTheFrameToThePanel) {
  sim::HeadUnit car = connect(displayOf({64, 40}));  // a frame of 64 x 36
  car.send(msg::pointer(1, 1, 0));
  car.send(msg::pointer(10, 5, 1));
  car.send(msg::pointer(63, 35, 1));
  car.send(msg::pointer(0, 0, 0));
  EXPECT_THAT(phone.pointers.take(3), ElementsAre(PointerInput{25, 13, QEL_INPUT_PRESS},
                                                  PointerInput{158, 88, QEL_INPUT_PRESS},
                                                  PointerInput{0, 0, QEL_INPUT_RELEASE}));

  car.send(msg::touch({{2, 4, 7, 255}, {30000, 20, 200, 0}}));
  car.send(msg::touch({}));
  EXPECT_THAT(phone.touches.take(2), ElementsAre(ElementsAre(FieldsAre(5, 10, 255, 7),
                                                             FieldsAre(75000 & 0xFFFF, 50, 0, 200)),
                                                 IsEmpty()));
}

TEST_F(Points, AreNotScaledInPresentationMode) {
  sim::HeadUnit car = connect(displayOf({80, 45}));
  phone.raise(QEL_PRESENTATION_MODE_EVT, 1);
  EXPECT_EQ(landing(car, 30, 20), (sim::Size{30, 20}));
  phone.raise(QEL_PRESENTATION_MODE_EVT, 0);
  phone.raise(QEL_PRESENTATION_MODE_EVT, 2);
  EXPECT_EQ(landing(car, 30, 20), (sim::Size{60, 40}));
}

TEST_F(Points, AreScaledFromTheLeastFrame) {
  sim::HeadUnit car = connect(displayOf({15, 8}));
  ASSERT_EQ(service().getDisplayConfig().sHoriRes, 16U);
  EXPECT_EQ(landing(car, 7, 3), (sim::Size{70, 30}));
}

class PointsOnALongPanel : public Points {
 protected:
  PointsOnALongPanel() : Points({240, 90}) {}
};

TEST_F(PointsOnALongPanel, ReachItsFarCorner) {
  sim::HeadUnit car = connect(displayOf({80, 45}));
  EXPECT_EQ(landing(car, 79, 44), (sim::Size{237, 88}));
}

}  // namespace
