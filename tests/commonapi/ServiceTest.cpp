#include <atomic>
#include <future>
#include <thread>

#include "Monitor.h"
#include "ServiceFixture.h"
#include "TestLog.h"

namespace {

using testing::Return;
using testing::SetArgReferee;

using HostCallback = ServiceFixture;
using DesktopRequests = ServiceFixture;
using KeyMap = std::map<unsigned, unsigned>;

TEST(ServiceInstance, IsOneObjectThatStartsAfreshAfterARelease) {
  const TestLog log;
  Service* service = Service::getInstance();
  EXPECT_EQ(Service::createInstance(), service);
  EXPECT_EQ(Service::getInstance(), service);
  EXPECT_EQ(log.count(" getInstance : Self is null "), 1U);
  EXPECT_EQ(log.count(" createInstance: Instance Already Created"), 1U);

  // It stores also while nobody listens.
  service->setDriveMode(QEL_TRUE);
  EXPECT_TRUE(service->getDriveMode());
  EXPECT_EQ(service->prepareVoiceEngine(), 0);

  Service::releaseInstance();
  EXPECT_FALSE(Service::getInstance()->getDriveMode());
  Service::releaseInstance();
  Service::releaseInstance();
  EXPECT_EQ(log.count(" releaseInstance : already null "), 1U);
}

TEST_F(HostCallback, IsReplacedByAnotherButNotByNull) {
  RecordingHost other;
  service.registerCb(nullptr);
  service.setDriveMode(QEL_TRUE);
  service.registerCb(&other);
  service.setDriveMode(QEL_FALSE);
  EXPECT_EQ(host.takeEvents(), (Events{{11, {1}}}));
  EXPECT_EQ(other.takeEvents(), (Events{{11, {0}}}));
}

TEST_F(HostCallback, HearsOfAModeOnlyWhenItChanges) {
  for (const QEL_FLAG voice : {QEL_FALSE, QEL_TRUE}) {
    service.setDriveMode(QEL_TRUE);
    service.setNightMode(QEL_TRUE);
    service.setMicMode(QEL_TRUE, voice);
  }
  EXPECT_EQ(host.takeEvents(), (Events{{11, {1}}, {12, {1}}, {13, {1, 0}}}));
  EXPECT_TRUE(service.getNightMode());
  EXPECT_TRUE(service.getMicStatus());

  service.setMicMode(QEL_FALSE, QEL_TRUE);
  service.resetNightMode();
  EXPECT_EQ(host.takeEvents(), (Events{{13, {0, 1}}, {12, {0}}}));
  EXPECT_FALSE(service.getNightMode());
  EXPECT_FALSE(service.getMicStatus());
}

TEST_F(HostCallback, HearsOfEverythingElseEachTime) {
  for (int round = 0; round < 2; ++round) {
    service.resetNightMode();
    service.setEstbRemoteDisplayConn(QEL_TRUE);
    service.setMLVersionInfo({1, 2});
    service.setDisplayBufferQueue(toEventData(0x1234));
    EXPECT_EQ(service.setEventMapping({0x20, 0x30}), 0);
    EXPECT_EQ(host.takeEvents(),
              (Events{{12, {0}}, {14, {1}}, {17, {1, 2}}, {16, {0x1234}}, {6, {0x20, 0x30}}}));
  }
}

TEST_F(HostCallback, MayCallBackInAndFindsTheChangeMade) {
  service.setServerDesktopObj(&desktop);
  EXPECT_CALL(desktop, handleExtDevStatusRqst(0xC00, 0x300));
  host.answer = [&](int evt, void*) {
    if (evt == COMMON_API_EVT_REMOTE_DISPLAY) {
      EXPECT_TRUE(service.getEstbRemoteDisplayConn());
      EXPECT_EQ(service.enableMicOnClient(1, 1), 1);
      service.setServerScalingConfig(800, 1, 2);
    } else {
      EXPECT_EQ(service.getServerScalingConfig().horiRes, 800);
    }
    return 0;
  };
  service.setEstbRemoteDisplayConn(QEL_TRUE);
  EXPECT_EQ(host.takeEvents(), (Events{{14, {1}}, {3, {800, 1, 2}}}));
}

TEST_F(HostCallback, MayWaitForAnotherThreadWhileItPreparesTheVoiceEngine) {
  std::future<QEL_FLAG> other;
  host.answer = [&](int, void*) {
    other = std::async(std::launch::async, [&] { return service.getMicStatus(); });
    EXPECT_EQ(other.wait_for(sim::kPatience), std::future_status::ready);
    return 42;
  };
  EXPECT_EQ(service.prepareVoiceEngine(), 42);
  EXPECT_EQ(host.takeEvents(), (Events{{18, {0}}}));
}

TEST_F(HostCallback, SeesNoOtherThreadsChangeWhileItRuns) {
  constexpr int kRounds = 500;
  host.answer = [&](int, void* data) {
    const Words announced = wordsAt(data, sizeof(Service::ScalingConfig_Tag));
    std::this_thread::yield();
    EXPECT_EQ(wordsOf(service.getServerScalingConfig()), announced);
    return 0;
  };
  const auto store = [&](int id) {
    for (int round = 0; round < kRounds; ++round) service.setServerScalingConfig(id, round, id);
  };
  std::thread other(store, 1);
  store(2);
  other.join();
  EXPECT_EQ(host.takeEvents().size(), 2U * kRounds);
}

TEST_F(DesktopRequests, GetAnEmptyAnswerWithoutADesktop) {
  service.setServerDesktopObj(&desktop);
  service.setEstbRemoteDisplayConn(QEL_TRUE);
  service.setServerDesktopObj(nullptr);
  EXPECT_EQ(service.enableMicOnClient(1, 1), 0);
  EXPECT_EQ(service.setDisplaySurface(&host), 0);
  EXPECT_EQ(service.getVkbSupport(), 0U);
  EXPECT_EQ(service.getEventMapping(), "");
  service.unsetCntxtInfoFlag();
}

TEST_F(DesktopRequests, SwitchTheMicrophoneOnlyOnceTheHeadUnitIsConnected) {
  service.setServerDesktopObj(&desktop);
  EXPECT_EQ(service.enableMicOnClient(1, 1), 0);

  service.setEstbRemoteDisplayConn(QEL_TRUE);
  const testing::InSequence inOrder;
  EXPECT_CALL(desktop, handleExtDevStatusRqst(0xC00, 0x200));
  EXPECT_CALL(desktop, handleExtDevStatusRqst(0x800, 0x300));
  EXPECT_EQ(service.enableMicOnClient(1, 2), 1);
  EXPECT_EQ(service.enableMicOnClient(2, 1), 1);
}

TEST_F(DesktopRequests, BringBackTheDesktopsAnswers) {
  service.setServerDesktopObj(&desktop);
  EXPECT_CALL(desktop, setDisplaySurface(&host)).WillOnce(Return(-7));
  EXPECT_EQ(service.setDisplaySurface(&host), -7);

  EXPECT_CALL(desktop, getVkbSupport)
      .WillOnce(SetArgReferee<0>(QelVncServerVkbConfig{1, 2, 3, 0x84}))
      .WillOnce(Return());
  EXPECT_EQ(service.getVkbSupport(), 0x84030201U);
  EXPECT_EQ(service.getVkbSupport(), 0U);

  EXPECT_CALL(desktop, handleExtEventMapRqst)
      .WillOnce(SetArgReferee<0>(KeyMap{{0x80000000, 0xFFFFFFFF}, {0x30000200, 0x30000201}}))
      .WillOnce(Return());
  EXPECT_EQ(service.getEventMapping(), "805306880=805306881;-2147483648=-1;");
  EXPECT_EQ(service.getEventMapping(), "");
}

TEST_F(DesktopRequests, AreOverOnceTheDesktopIsWithdrawn) {
  sim::Monitor<bool> inside;
  std::atomic<bool> withdrawn{false};
  EXPECT_CALL(desktop, setDisplaySurface).WillRepeatedly([&](void*) {
    inside.set(true);
    std::this_thread::yield();
    EXPECT_FALSE(withdrawn);
    return 1;
  });
  service.setServerDesktopObj(&desktop);
  std::thread hostThread([&] {
    for (int i = 0; i < 1000 && service.setDisplaySurface(nullptr) == 1; ++i) continue;
  });
  EXPECT_TRUE(inside.waitFor(true));
  service.setServerDesktopObj(nullptr);
  withdrawn = true;
  hostThread.join();
}

}  // namespace
