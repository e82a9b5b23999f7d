#include "ServiceFixture.h"

namespace {

class FramebufferContext : public ServiceFixture {
 protected:
  FramebufferContext() { service.setServerDesktopObj(&desktop); }

  int add(uint32_t appId, unsigned itemsRemaining, bool handleBlock = false) {
    Service::FbCntxtInfo_Tag info{0x10001, 2, appId, 0x80, 0x40, 5, {480, 0, 800, 0}};
    return service.setFbCtxtInfo(info, itemsRemaining, handleBlock);
  }

  // Adds the last record of a batch, which the desktop must then hear has `count` in all.
  void complete(uint32_t appId, unsigned count, bool handleBlock = false) {
    EXPECT_CALL(desktop, setContextFlagCommonAPI());
    EXPECT_CALL(desktop, numCtxtRect(count));
    EXPECT_CALL(desktop, setHandleBlock(handleBlock));
    EXPECT_EQ(add(appId, 0, handleBlock), 1);
    testing::Mock::VerifyAndClearExpectations(&desktop);
    EXPECT_TRUE(service.isSetFbCtxtInfo());
  }

  Words apps() {
    Words ids;
    for (const auto& info : service.getFbCntxtInfo()) ids.push_back(info.appId);
    return ids;
  }
};

TEST_F(FramebufferContext, EachBatchReplacesTheLastAndReachesTheDesktopWhenComplete) {
  EXPECT_EQ(add(1, 2), 1);
  EXPECT_EQ(add(2, 1), 1);
  EXPECT_FALSE(service.isSetFbCtxtInfo());
  complete(3, 3, true);
  EXPECT_EQ(apps(), (Words{1, 2, 3}));

  add(4, 1);
  complete(5, 2);
  EXPECT_EQ(apps(), (Words{4, 5}));

  complete(6, 1);
  EXPECT_EQ(wordsOf(service.getFbCntxtInfo().front()),
            (Words{0x10001, 2, 6, 0x80, 0x40, 5, 480, 0, 800, 0}));
}

TEST_F(FramebufferContext, OnlyALongerBatchDisplacesAnUnfinishedOne) {
  add(1, 1);
  add(2, 2);
  add(3, 2);
  complete(4, 3);
  EXPECT_EQ(apps(), (Words{2, 3, 4}));
}

TEST_F(FramebufferContext, ALastRecordIsDroppedWithoutADesktop) {
  service.setServerDesktopObj(nullptr);
  EXPECT_EQ(add(1, 0), 0);
  EXPECT_FALSE(service.isSetFbCtxtInfo());
  EXPECT_EQ(apps(), Words());

  service.setServerDesktopObj(&desktop);
  complete(2, 1);
}

TEST_F(FramebufferContext, ARecordWithoutCategoriesOrOriginWithdrawsIt) {
  complete(1, 1);
  const Service::FbCntxtInfo_Tag blank{0, 0, 7, 1, 1, 1, {480, 0, 800, 0}};
  std::vector<Service::FbCntxtInfo_Tag> nearlyBlank(4, blank);
  nearlyBlank[0].appCategory = 1;
  nearlyBlank[1].contentCategory = 1;
  nearlyBlank[2].rect.left = 1;
  nearlyBlank[3].rect.Top = 1;
  for (auto& info : nearlyBlank) EXPECT_EQ(service.setFbCtxtInfo(info, 5, false), 1);

  auto withdrawal = blank;
  EXPECT_CALL(desktop, setContextFlagCommonAPI());
  EXPECT_EQ(service.setFbCtxtInfo(withdrawal, 3, true), 0);
  EXPECT_FALSE(service.isSetFbCtxtInfo());
  EXPECT_EQ(apps(), Words());
}

TEST_F(FramebufferContext, AResetEmptiesTheListAndSetsTheFlagAsTold) {
  for (const QEL_FLAG fb : {QEL_TRUE, QEL_FALSE}) {
    complete(1, 1);
    EXPECT_CALL(desktop, setContextFlagCommonAPI());
    EXPECT_EQ(service.resetCtxtInfo(fb, QEL_TRUE, 1), 1);
    EXPECT_EQ(service.isSetFbCtxtInfo(), fb);
    EXPECT_EQ(apps(), Words());
  }
}

TEST_F(FramebufferContext, ANewForegroundApplicationEndsItAndItsBlockHandling) {
  complete(1, 1, true);
  EXPECT_CALL(desktop, setHandleBlock(false));
  service.unsetCntxtInfoFlag();
  EXPECT_FALSE(service.isSetFbCtxtInfo());
  EXPECT_EQ(apps(), Words());
}

class AudioContext : public ServiceFixture {
 protected:
  static constexpr int kDefault = 9;
  // Category and application id.
  using Records = std::vector<Words>;

  void set(int content, std::vector<int> categories, unsigned appId) {
    EXPECT_EQ(service.setAudioCtxtInfo(QEL_FLAG{content}, categories.data(), appId,
                                       categories.size(), kDefault),
              1);
  }

  Records records() {
    Records all;
    for (const auto& record : service.getAudioCtxtInfo()) all.push_back(wordsOf(record));
    EXPECT_EQ(service.isSetAudioCtxtInfo(), all.empty() ? QEL_FALSE : QEL_TRUE);
    return all;
  }
};

TEST_F(AudioContext, EachCallReplacesOneApplicationsRecords) {
  const struct {
    int content;
    std::vector<int> categories;
    unsigned appId;
    Records after;
  } steps[] = {
      {1, {3, 5}, 7, {{5, 7}, {3, 7}}},
      {1, {0}, 8, {{5, 7}, {3, 7}, {kDefault, 8}}},
      {1, {3, 0, 3}, 8, {{0, 8}, {3, 8}, {5, 7}, {3, 7}}},
      {1, {}, 8, {{5, 7}, {3, 7}, {kDefault, 8}}},
      {0, {4}, 7, {{kDefault, 8}}},
      {2, {0, 0}, 7, {{0, 7}, {kDefault, 8}}},
      {2, {}, 7, {{kDefault, 8}}},
      {0, {}, 8, {}},
  };
  for (const auto& step : steps) {
    set(step.content, step.categories, step.appId);
    EXPECT_EQ(records(), step.after);
  }
}

TEST_F(AudioContext, NoCategoryIsReadWithoutACountOrAnArray) {
  int category = 4;
  service.setAudioCtxtInfo(QEL_TRUE, &category, 7, -1, kDefault);
  service.setAudioCtxtInfo(QEL_TRUE, nullptr, 8, 3, kDefault);
  EXPECT_EQ(records(), (Records{{kDefault, 7}, {kDefault, 8}}));
}

TEST_F(AudioContext, OneResetDropsAnApplicationsFirstRecordAndTheOtherAll) {
  set(1, {1, 2, 3}, 7);
  set(1, {4}, 8);
  service.resetCtxtInfo(QEL_FALSE, QEL_TRUE, 7);
  service.resetCtxtInfo(QEL_FALSE, QEL_FALSE, 6);
  service.resetCtxtInfo(QEL_FALSE, QEL_FALSE, 7);
  EXPECT_EQ(records(), (Records{{4, 8}, {2, 7}, {1, 7}}));

  EXPECT_EQ(service.reSetAudioContextInformation(7), 1);
  EXPECT_EQ(records(), (Records{{4, 8}}));
  service.resetCtxtInfo(QEL_FALSE, QEL_FALSE, 8);
  EXPECT_EQ(records(), Records());
}

TEST_F(AudioContext, SilenceIsPlayingOnlyOnceTheHostSaysSo) {
  EXPECT_FALSE(service.isSilentPacketPlaying());
  service.setSilentPacketStatus(QEL_TRUE);
  EXPECT_TRUE(service.isSilentPacketPlaying());
}

class Blocking : public ServiceFixture {
 protected:
  void answerAtWord(size_t index, int32_t answer) {
    host.answer = [=](int, void* record) {
      std::memcpy(static_cast<char*>(record) + index * sizeof answer, &answer, sizeof answer);
      return -1;
    };
  }
};

TEST_F(Blocking, TheHostsAnswerForTheFramebufferCountsOnce) {
  answerAtWord(0, 5);
  EXPECT_EQ(service.setFbBlocked({10, 20, 120, 210}, 0x201, 7), 5);
  service.setFbUnblocked();
  host.answer = nullptr;
  EXPECT_EQ(service.setFbBlocked({1, 2, 3, 4}, 1, 8), 0);
  EXPECT_EQ(host.takeEvents(), (Events{{8, {0, 0x201, 7, 10, 20, 120, 210}},
                                       {8, {0, -1, -1, -1, -1, -1, -1}},
                                       {8, {0, 1, 8, 1, 2, 3, 4}}}));
}

TEST_F(Blocking, TheHostsAnswerForAudioStands) {
  answerAtWord(2, 5);
  EXPECT_EQ(service.setAudioBlocked(7, 0x10), 5);
  host.answer = nullptr;
  service.setAudioUnblocked(8);
  EXPECT_EQ(service.setAudioBlocked(9, 1), 5);
  EXPECT_EQ(host.takeEvents(), (Events{{10, {0x10, 7, 0}}, {10, {0, 8, 5}}, {10, {1, 9, 5}}}));
}

}  // namespace
