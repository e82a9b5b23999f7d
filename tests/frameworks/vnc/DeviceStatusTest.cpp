#include <future>
#include <thread>

#include "DesktopFixture.h"

namespace {

using namespace sim::status;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

constexpr uint32_t kLandscape = off(kOrientation);
constexpr uint32_t kRotationAvailable = 4 << 24;
// What the phone answers when nothing is asked of it.
constexpr uint32_t kAtRest = off(kNightMode) | kLandscape;

class DeviceStatus : public DesktopFixture {
 protected:
  explicit DeviceStatus(const sim::HeadUnit::Profile& profile = displayOf(kPanel))
      : car(connect(profile)) {}

  uint32_t ask(uint32_t request = 0) {
    car.send(sim::msg::deviceStatusRequest(request));
    return car.receive<sim::DeviceStatus>().word;
  }

  // The words that came unasked.
  std::vector<uint32_t> told() {
    std::vector<uint32_t> words;
    for (const auto& status : settle<sim::DeviceStatus>(car)) words.push_back(status.word);
    return words;
  }

  sim::HeadUnit car;
};

TEST_F(DeviceStatus, ReportsThePhoneAndIgnoresWhatCannotBeChanged) {
  EXPECT_EQ(ask(on(kKeyLock) | on(kDeviceLock) | on(kScreenSaver) | on(kOrientation) | 0xE7FCF000),
            kAtRest);
  EXPECT_THAT(serviceEvents.take(), IsEmpty());

  phone.state.update([](sim::Device::State& s) {
    s.features = {{QEL_FEATURE_NIGHT_MODE, 1},
                  {QEL_FEATURE_FB_ROTATION, 0},
                  {QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_PORTRAIT}};
  });
  EXPECT_EQ(ask(1 << kNightMode), on(kNightMode) | kRotationAvailable | on(kOrientation));

  phone.state.update([](sim::Device::State& s) { s.features.clear(); });
  EXPECT_EQ(ask(), 0U);
}

TEST_F(DeviceStatus, TheHeadUnitSetsNightModeAndContentRules) {
  const struct {
    uint32_t night, rules;
    int nightMode, driveMode;
  } cases[] = {{kOn, kOn, 1, 1}, {kOff, 1, 0, 1}, {kOn, 0, 1, 1}, {kOff, kOff, 0, 0}};
  for (const auto& c : cases) {
    const uint32_t request = c.night << kNightMode | c.rules << kContentRules;
    SCOPED_TRACE(request);
    EXPECT_EQ(ask(request), request | kLandscape);
    EXPECT_EQ(phone.feature(QEL_FEATURE_NIGHT_MODE), c.nightMode);
    EXPECT_EQ(service().getNightMode(), c.nightMode);
    EXPECT_EQ(phone.state.get().contentRules, static_cast<int>(c.rules));
    EXPECT_EQ(service().getDriveMode(), c.driveMode);
  }
}

TEST_F(DeviceStatus, AVoiceSessionPreparesTheEngineAndEndsWithTheMicrophone) {
  const auto modes = recordsOf<CommonAPIService::MicMode_Tag>(COMMON_API_EVT_MIC_MODE);
  EXPECT_EQ(ask(on(kVoiceInput)), kAtRest | on(kVoiceInput));
  EXPECT_THAT(serviceEvents.take(), ElementsAre(FieldsAre(COMMON_API_EVT_PREPARE_VOICE_ENGINE, 0)));

  EXPECT_EQ(ask(on(kMicrophone)), kAtRest | on(kMicrophone));
  EXPECT_EQ(ask(off(kVoiceInput) | on(kMicrophone)), kAtRest | off(kVoiceInput) | off(kMicrophone));
  EXPECT_THAT(modes->take(),
              ElementsAre(FieldsAre(QEL_TRUE, QEL_TRUE), FieldsAre(QEL_FALSE, QEL_FALSE)));
}

TEST_F(DeviceStatus, NightModeIsSentOnceForEachChangeAfterTheFirstRequest) {
  phone.change(QEL_FEATURE_NIGHT_MODE, 1);
  EXPECT_THAT(told(), IsEmpty());
  EXPECT_EQ(service().getNightMode(), QEL_TRUE);

  EXPECT_EQ(ask(), on(kNightMode) | kLandscape);
  for (const int value : {1, 0, 0, 7, 1}) phone.change(QEL_FEATURE_NIGHT_MODE, value);
  EXPECT_THAT(told(), ElementsAre(kAtRest, on(kNightMode) | kLandscape));
}

TEST_F(DeviceStatus, TheLockIsNotSentButRidesAlongUntilTheNextRequest) {
  ask();
  phone.change(QEL_FEATURE_DEVICE_LOCK, QEL_DEVICE_LOCKED);
  phone.change(QEL_FEATURE_NIGHT_MODE, 1);
  EXPECT_THAT(told(), ElementsAre(on(kDeviceLock) | on(kNightMode) | kLandscape));
  EXPECT_EQ(ask(), on(kNightMode) | kLandscape);
}

TEST_F(DeviceStatus, EachTurnIsSentOnce) {
  ask();
  phone.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_PORTRAIT);
  EXPECT_THAT(told(), ElementsAre(off(kNightMode) | on(kOrientation)));
  EXPECT_EQ(ask(), off(kNightMode) | on(kOrientation));

  phone.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_LANDSCAPE);
  phone.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_LANDSCAPE);
  EXPECT_THAT(told(), ElementsAre(kAtRest));
  EXPECT_THAT(engineEvents.take(), IsEmpty());
}

TEST_F(DeviceStatus, TheHostsMicrophoneRequestIsSentAloneAndUnasked) {
  EXPECT_EQ(service().enableMicOnClient(1, 0), 1);
  EXPECT_EQ(service().getMicStatus(), QEL_TRUE);
  EXPECT_THAT(told(), ElementsAre(on(kMicrophone) | off(kVoiceInput)));

  ask();
  service().enableMicOnClient(0, 1);
  EXPECT_EQ(service().getMicStatus(), QEL_FALSE);
  EXPECT_THAT(told(), ElementsAre(off(kMicrophone) | on(kVoiceInput)));
}

TEST_F(DeviceStatus, AHostThatRefusesTheMicrophoneHasTheLastWord) {
  onServiceEvent.set([](int evt, void*) {
    if (evt == COMMON_API_EVT_MIC_MODE && service().getMicStatus()) {
      service().enableMicOnClient(0, 0);
    }
  });
  car.send(sim::msg::deviceStatusRequest(on(kMicrophone)));
  EXPECT_THAT(told(), ElementsAre(off(kMicrophone) | off(kVoiceInput), kAtRest | off(kMicrophone)));
  EXPECT_EQ(service().getMicStatus(), QEL_FALSE);
}

TEST_F(DeviceStatus, TheHostMayWaitForAnotherThreadWhileItPreparesTheVoiceEngine) {
  onServiceEvent.set([](int evt, void*) {
    if (evt != COMMON_API_EVT_PREPARE_VOICE_ENGINE) return;
    std::async(std::launch::async, [] { service().enableMicOnClient(1, 1); }).get();
  });
  car.send(sim::msg::deviceStatusRequest(on(kVoiceInput)));
  EXPECT_THAT(told(), ElementsAre(on(kMicrophone) | on(kVoiceInput), kAtRest | on(kVoiceInput)));
}

TEST_F(DeviceStatus, BothSidesAgreeAfterTheHostAndTheHeadUnitAskAtOnce) {
  for (unsigned round = 0; round < 100; ++round) {
    const unsigned hostWants = round % 2;
    car.send(sim::msg::deviceStatusRequest(hostWants ? off(kMicrophone) : on(kMicrophone)));
    // Sweeps the host's call across the time that the request takes to arrive.
    for (unsigned pause = 0; pause < round; ++pause) std::this_thread::yield();
    service().enableMicOnClient(hostWants, 0);
    const auto statuses = settle<sim::DeviceStatus>(car);
    ASSERT_EQ(statuses.size(), 2U);
    ASSERT_EQ(statuses.back()[kMicrophone], service().getMicStatus() ? kOn : kOff) << round;
  }
}

class DeviceStatusAtAFixedSize : public DeviceStatus {
 protected:
  DeviceStatusAtAFixedSize() : DeviceStatus(fixedSize()) {}
};

TEST_F(DeviceStatusAtAFixedSize, AnApplicationThatTurnsIsTerminated) {
  ask();
  phone.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_PORTRAIT);
  EXPECT_THAT(told(), IsEmpty());
  EXPECT_THAT(engineEvents.take(),
              ElementsAre(FieldsAre(VNC_SRV_TERMINATE_TOP_APP_NOTIFICATION, 0)));
  phone.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_LANDSCAPE);
  EXPECT_THAT(told(), IsEmpty());
  EXPECT_THAT(engineEvents.take(), IsEmpty());
}

}  // namespace
