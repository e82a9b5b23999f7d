#include <set>

#include "Pipeline.h"
#include "TestLog.h"

namespace {

using sim::Bytes;
using sim::Rect;
using Outcome = TMFbSender::Outcome;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr Rect kWhole = Pipeline::kWhole;
constexpr Rect kLeft{0, 0, 32, 36};
constexpr Rect kRight{32, 0, 32, 36};

Rect areaOf(const sim::Update& update) { return update.pixels.value().area; }

// Holds each send until it is opened.
struct Gate {
  explicit Gate(Pipeline& pipeline) {
    pipeline.onSend = [this](QeldisplayUpdate&) {
      reached.set(true);
      EXPECT_TRUE(open.waitFor(true));
    };
  }

  sim::Monitor<bool> reached;
  sim::Monitor<bool> open;
};

// Takes the refresh thread's steps one at a time, for the whole display.
class SinglePolls {
 public:
  explicit SinglePolls(Pipeline& p)
      : mDisplay(p.display),
        mConversion(formatOf(p.panel)),
        mSender(p.encoding, mConversion, p.display, mNotifier) {
    mNotifier.addEventListener(RFB_FRAME_BUFFER_UPDATE, &mConnection);
  }

  Outcome poll(bool stillWanted = true) {
    return mSender.update(&mDisplay, {mSender.dispRect(), false}, stillWanted);
  }

 private:
  QelDisplayInterface& mDisplay;
  FunctionListener mConnection{[](int, void*) {}};
  Notifier mNotifier;
  TMPixelConversion mConversion;
  TMFbSender mSender;
};

TEST(FullUpdate, IsTheRequestedAreaCutToTheDisplay) {
  const struct {
    Rect request;
    std::optional<Rect> sent;
  } cases[] = {
      {kWhole, kWhole},
      {{0, 3, 64, 5}, Rect{0, 3, 64, 5}},
      {{60, 30, 10, 10}, Rect{60, 30, 4, 6}},
      {{1, 1, 65535, 65535}, Rect{1, 1, 63, 35}},
      {{64, 0, 5, 5}, Rect{64, 0, 0, 5}},
      {{65, 0, 5, 5}, std::nullopt},
      {{0, 37, 5, 5}, std::nullopt},
  };
  Pipeline p;
  std::mt19937 random(1);
  p.drawNoise(kWhole, random);
  for (const auto& c : cases) {
    p.request(false, c.request);
    ASSERT_EQ(p.messages.get().size(), c.sent ? 1U : 0U) << c.request;
    if (!c.sent) continue;
    EXPECT_EQ(areaOf(p.next()), *c.sent);
    EXPECT_EQ(p.decoder.picture(), p.expected()) << c.request;
  }
}

TEST(FullUpdate, WaitsForAResolutionButNoLongerNeedsTheDisplay) {
  Pipeline p;
  p.fill(kWhole, kRed);
  p.handler.setNewFbResoultion(0, 36);
  p.request(false);
  p.request(true);
  EXPECT_TRUE(p.messages.get().empty());

  p.handler.setNewFbResoultion(64, 36);
  const Bytes last = p.next().bytes;
  EXPECT_EQ(p.decoder.picture(), p.expected()) << "one update answers both";
  EXPECT_EQ(p.handler.setDisplaySurface(&p), sim::Screen::kSurfaceAccepted);
  p.handler.resetDisplayInterface();
  p.fill(kWhole, kBlue);
  EXPECT_EQ(p.full().bytes, last);
  EXPECT_EQ(p.handler.setDisplaySurface(&p), 0);
  EXPECT_EQ(p.handler.getDisplayBufferQueue(), nullptr);
}

TEST(IncrementalUpdate, WaitsForAChangeAndSendsItsBoundingBoxOnce) {
  Pipeline p;
  p.full();
  p.request(true);
  ASSERT_TRUE(p.polls());
  EXPECT_TRUE(p.messages.get().empty());
  p.fill({5, 7, 1, 1}, kRed);
  EXPECT_EQ(areaOf(p.next()), (Rect{5, 7, 1, 1}));

  p.fill({20, 2, 1, 1}, kRed);
  p.fill({63, 9, 1, 1}, kBlue);
  p.fill({0, 20, 1, 1}, kRed);
  p.fill({30, 35, 1, 1}, kBlue);
  EXPECT_EQ(areaOf(p.incremental()), (Rect{0, 2, 64, 34}));
  EXPECT_EQ(p.decoder.picture(), p.expected());
}

TEST(IncrementalUpdate, OneAnswersEveryOutstandingRequestAndSoDoesAFullOne) {
  Pipeline p;
  p.full();
  p.request(true, {3, 3, 0, 5});
  EXPECT_FALSE(p.handler.isPendingUpdateSend());

  for (const Rect& change : {Rect{1, 1, 2, 2}, Rect{40, 1, 2, 2}}) {
    p.request(true, kLeft);
    p.request(true, kRight);
    p.fill(change, kRed);
    EXPECT_EQ(areaOf(p.next()), change);
  }

  p.request(true);
  EXPECT_TRUE(p.handler.isPendingUpdateSend());
  EXPECT_EQ(areaOf(p.full(kLeft)), kLeft);
  EXPECT_FALSE(p.handler.isPendingUpdateSend());
}

TEST(IncrementalUpdate, BringsWhatEarlierUpdatesLeftOut) {
  Pipeline p;
  p.full(kLeft);
  EXPECT_EQ(areaOf(p.incremental()), kRight) << "black, but never sent";

  for (const bool incremental : {false, true}) {
    p.fill(kWhole, incremental ? kRed : kBlue);
    p.request(incremental, kLeft);
    p.next();
    EXPECT_EQ(areaOf(p.incremental()), kRight);
    EXPECT_EQ(p.decoder.picture(), p.expected());
  }
}

TEST(IncrementalUpdate, AWithheldChangeComesWithTheNextRequest) {
  Pipeline p;
  p.full();
  TestLog log(QEL_LOG_INFO);
  p.request(true);
  ASSERT_TRUE(p.polls());
  log.lines.take();
  p.handler.setPendingUpdateSend(false);
  p.fill(kLeft, kRed);
  ASSERT_TRUE(log.waitFor("run: waiting on cond signal"));
  EXPECT_TRUE(p.messages.get().empty());
  EXPECT_EQ(areaOf(p.incremental()), kLeft);
  p.handler.stop();
}

TEST(IncrementalUpdate, AFrameFetchedForAWithdrawnRequestDoesNotCountAsSent) {
  Pipeline p;
  SinglePolls refresh(p);
  ASSERT_EQ(refresh.poll(), Outcome::kSent);
  p.fill(kLeft, kRed);
  EXPECT_EQ(refresh.poll(/*stillWanted=*/false), Outcome::kDropped);
  EXPECT_EQ(refresh.poll(), Outcome::kSent);
}

TEST(IncrementalUpdate, ANewContextForcesOneAndWhatItCarriedCountsAsSent) {
  Pipeline p({ENC_TYPE_RAW, PSEUDO_ENC_TYPE_CTX_INFO});
  EXPECT_EQ(p.full().contexts.size(), 1U);

  // The forced update carries a change, which is then undone.
  p.display.setLockedDisplay(true);
  p.host.setRecords(2);
  p.handler.signalIncrUpdate({0, 0, 64, 36});
  const sim::Update forced = p.next();
  EXPECT_EQ(forced.contexts.size(), 3U);
  EXPECT_EQ(areaOf(forced), kWhole);

  p.display.setLockedDisplay(false);
  EXPECT_TRUE(p.incremental().contexts.empty());
  EXPECT_EQ(p.decoder.picture(), p.expected());
}

TEST(FailedSend, IsRepeatedWithItsContextAndSize) {
  Pipeline p({ENC_TYPE_RAW, PSEUDO_ENC_TYPE_CTX_INFO, PSEUDO_ENC_TYPE_DESKTOPSIZE});
  p.onSend = [sends = 0](QeldisplayUpdate& update) mutable { update.sent = ++sends % 2 == 0; };
  p.full();
  p.fill(kLeft, kRed);
  EXPECT_EQ(areaOf(p.incremental()), kLeft);

  p.request(true, kRight);
  p.host.setRecords(1);
  EXPECT_EQ(p.next().contexts.size(), 2U);

  p.rescale({32, 18});
  EXPECT_EQ(p.full().desktopSize, (sim::Size{32, 18}));
}

TEST(FullUpdate, ShowsThePictureInEachPixelSizeAndByteOrderThatTheHeadUnitDeclares) {
  const sim::PixelLayout layouts[] = {sim::kRgb332, sim::kRgb565, sim::kRgb888, sim::kXrgb8888};
  for (const auto format : {sim::Screen::Format::kXrgb32, sim::Screen::Format::kRgb16}) {
    for (const int32_t encoding : {ENC_TYPE_RAW, ENC_TYPE_SCALED_RLE}) {
      Pipeline p({encoding}, format);
      std::mt19937 random(3);
      for (const sim::PixelLayout& layout : layouts) {
        for (const bool bigEndian : {false, true}) {
          p.setLayout(bigEndian ? layout.inBigEndian() : layout);
          p.drawNoise(kWhole, random);
          p.full();
          EXPECT_EQ(p.decoder.picture(), p.expected())
              << p.decoder.layout() << " in " << encoding << " from " << p.panel;
        }
      }
    }
  }
}

TEST(Buffers, HoldNoiseInTheWidestFormatsBehindManyContextRectangles) {
  for (const int32_t encoding : {ENC_TYPE_RAW, ENC_TYPE_SCALED_RLE}) {
    Pipeline p({encoding, PSEUDO_ENC_TYPE_CTX_INFO}, sim::Screen::Format::kRgb16);
    std::mt19937 random(2);
    unsigned records = 0;
    for (const auto& layout : {sim::kRgb565, sim::kRgb888, sim::kXrgb8888}) {
      p.setLayout(layout);
      p.drawNoise(kWhole, random);
      p.host.setRecords(records += 300);
      const sim::Update update = p.full();
      EXPECT_EQ(update.pixels->encoding, encoding);
      EXPECT_EQ(update.contexts.size(), records + 1);
      EXPECT_EQ(p.decoder.picture(), p.expected()) << layout;
    }
    p.show(FB_SCREEN_LOCKED);
    EXPECT_EQ(areaOf(p.full()), kWhole) << "four bytes a pixel from the host";
  }
}

TEST(Buffers, AreReusedByASteadyStream) {
  Pipeline p({ENC_TYPE_RAW});
  std::set<const uint8_t*> starts;
  p.onSend = [&](QeldisplayUpdate& update) { starts.insert(update.buffer); };
  for (uint32_t colour = 1; colour < 20; ++colour) {
    p.fill(colour % 3 ? kWhole : kLeft, colour);
    p.request(colour % 2);
    p.next();
  }
  EXPECT_LE(starts.size(), 3U);
}

TEST(DesktopSize, AnswersAnOversizedRequestAndTheNextUpdateIsFull) {
  Pipeline p({ENC_TYPE_RAW, PSEUDO_ENC_TYPE_DESKTOPSIZE});
  p.full();
  EXPECT_EQ(p.incremental({0, 0, 65, 36}).bytes,
            (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 64, 0, 36, 0xFF, 0xFF, 0xFF, 0x21}));
  EXPECT_EQ(areaOf(p.incremental(kLeft)), kLeft);
}

TEST(DesktopSize, ARescaledDisplaySendsNothingUntilItIsAnnounced) {
  Pipeline p({ENC_TYPE_RAW, PSEUDO_ENC_TYPE_DESKTOPSIZE, PSEUDO_ENC_TYPE_CTX_INFO});
  p.fill(kWhole, kRed);
  p.rescale({16, 9});
  p.full();
  p.full({0, 0, 16, 9});

  p.display.setScaledDimension(64, 36);
  p.request(false, {0, 0, 16, 9});
  EXPECT_TRUE(p.messages.get().empty());
  p.handler.setDispRect();
  EXPECT_EQ(p.next().desktopSize, Pipeline::kSize);
  EXPECT_EQ(p.incremental().contexts.at(0).area, kWhole);
  EXPECT_EQ(p.decoder.picture(), p.expected());
}

TEST(DesktopSize, FollowsADisplayThatHasTurned) {
  Pipeline p({ENC_TYPE_RAW, PSEUDO_ENC_TYPE_DESKTOPSIZE});
  p.full();
  p.screen.setPortrait(true);
  p.display.handleEvents(DEVICE_ORIENTATION_CHANGED, toEventData(QEL_FB_ORIENTATION_PORTRAIT));
  p.fill({0, 40, 5, 5}, kRed);
  EXPECT_EQ(p.incremental().desktopSize, (sim::Size{36, 64}));
  p.incremental({0, 0, 36, 64});
  EXPECT_EQ(p.decoder.picture(), p.expected());
}

TEST(StillImages, ReplaceTheLiveScreen) {
  const auto& stills = sim::Device::kStillColours;
  const struct {
    eFbScreen screen;
    uint32_t colour;
  } steps[] = {
      {FB_SCREEN_LOCKED, stills[QEL_SCREEN_LOCKED]},
      {FB_SCREEN_INSTALLING, stills[QEL_SCREEN_INSTALLING]},
      {FB_SCREEN_SETUP_WIZARD, stills[QEL_SCREEN_SETUP_WIZARD]},
      {FB_SCREEN_INSTALLING_OFF, stills[QEL_SCREEN_LOCKED]},
      {FB_SCREEN_UNLOCKED, 0},
  };
  Pipeline p;
  p.full();
  for (const auto& step : steps) {
    p.request(true);
    p.show(step.screen);
    p.next();
    EXPECT_EQ(p.decoder.picture(), sim::Picture(Pipeline::kSize, step.colour)) << step.screen;
  }
}

TEST(StillImages, ArePolledWithAPauseAndTheLiveScreenWithout) {
  Pipeline p;
  SinglePolls refresh(p);
  ASSERT_EQ(refresh.poll(), Outcome::kSent);
  EXPECT_EQ(refresh.poll(), Outcome::kPollAgain);
  p.show(FB_SCREEN_LOCKED);
  ASSERT_EQ(refresh.poll(), Outcome::kSent);
  EXPECT_EQ(refresh.poll(), Outcome::kPollLater);
}

TEST(H264, AFrameArrivesIntactInEveryModeBehindAnyContext) {
  Pipeline p({ENC_TYPE_H264, ENC_TYPE_SCALED_RLE, PSEUDO_ENC_TYPE_CTX_INFO});
  std::mt19937 random(3);
  Bytes frame(1 << 20);
  for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());

  unsigned records = 0;
  for (const auto mode :
       {TMEncoding::ENC_MODE_STRICT, TMEncoding::ENC_MODE_PARTIAL, TMEncoding::ENC_MODE_NONE}) {
    p.encoding.setEncMode(mode);
    p.host.setRecords(records);
    p.screen.pushH264(frame, 42);
    const sim::Update update = p.full();
    EXPECT_EQ(update.contexts.size(), records + 1);
    EXPECT_TRUE(update.h264.value().data == frame);
    EXPECT_EQ(update.h264->info, 42);
    EXPECT_EQ(p.screen.activity.get().lastFillMode, QEL_FILL_FULL);
    records += 50;
  }

  p.screen.pushH264({1, 2, 3}, 7);
  EXPECT_EQ(p.incremental().h264.value().data, (Bytes{1, 2, 3}));
  EXPECT_EQ(p.screen.activity.get().lastFillMode, QEL_FILL_INCREMENTAL);
}

TEST(H264, AFrameMayBeAsLargeAsItsPixels) {
  constexpr sim::Size kSize{800, 450};
  Pipeline p({ENC_TYPE_H264}, sim::Screen::Format::kXrgb32, kSize);
  const Bytes frame(4 * kSize.area(), 0xA5);
  p.screen.pushH264(frame, 0);
  EXPECT_TRUE(p.full().h264.value().data == frame);
}

TEST(H264, ContextAndSizeDoNotWaitForAFrame) {
  Pipeline p({ENC_TYPE_H264, PSEUDO_ENC_TYPE_CTX_INFO, PSEUDO_ENC_TYPE_DESKTOPSIZE});
  p.request(true);
  p.host.setRecords(1);
  const sim::Update update = p.next();
  EXPECT_EQ(update.contexts.size(), 2U);
  EXPECT_EQ(update.h264.value().data, Bytes{});
  EXPECT_EQ(update.h264->info, -1);

  p.request(true);
  p.rescale({32, 18});
  EXPECT_EQ(p.next().desktopSize, (sim::Size{32, 18}));
}

TEST(H264, AFullRequestWaitsForItsFrameWithoutHoldingAnyoneUp) {
  Pipeline p({ENC_TYPE_H264});
  p.request(false);
  ASSERT_TRUE(p.polls());
  p.screen.pushH264({1}, 0);
  EXPECT_EQ(p.next().h264.value().data, Bytes{1});
  EXPECT_EQ(p.screen.activity.get().lastFillMode, QEL_FILL_FULL);

  p.request(false);
  ASSERT_TRUE(p.polls());
  p.handler.stop();
  EXPECT_TRUE(p.messages.get().empty());
}

TEST(H264, AfterALostFrameTheDisplayIsAskedForAFullOne) {
  Pipeline p({ENC_TYPE_H264});
  p.onSend = [sends = 0](QeldisplayUpdate& update) mutable { update.sent = ++sends > 1; };
  p.screen.pushH264({1}, 0);
  p.screen.pushH264({2}, 0);
  EXPECT_EQ(p.incremental().h264.value().data, Bytes{2});
  EXPECT_EQ(p.screen.activity.get().lastFillMode, QEL_FILL_FULL);
}

TEST(StalledSend, HoldsUpNoSetter) {
  Pipeline p({ENC_TYPE_RAW, PSEUDO_ENC_TYPE_CTX_INFO, PSEUDO_ENC_TYPE_DESKTOPSIZE});
  Gate gate(p);
  p.fill(kWhole, kRed);
  p.request(true);
  ASSERT_TRUE(gate.reached.waitFor(true));

  p.encoding.setClientPixelFormat(formatOf(sim::kRgb565));
  listEncodings(p.encoding, {ENC_TYPE_SCALED_RLE});
  p.encoding.setContextInfo({1, 2, 3, 4, 5, 0, 0});
  p.host.setRecords(2);
  p.handler.setDisplaySurface(nullptr);
  p.handler.setPendingUpdateSend(false);
  p.show(FB_SCREEN_LOCKED);
  p.rescale({32, 18});

  gate.open.set(true);
  p.next();
  EXPECT_EQ(p.decoder.picture(), sim::Picture(Pipeline::kSize, kRed));
}

TEST(PostedRequests, KeepTheirOwnRecordsAndAFloodIsMerged) {
  constexpr int kLimit = TMFbUpdateHandler::kMaxPostedRequests;
  Pipeline p;
  Gate gate(p);
  Task task("VNCFBTask");
  ASSERT_EQ(task.start(), QEL_SUCCESS);
  for (int i = 0; i < 10000; ++i) {
    const Rect area = i < kLimit ? Rect{i, 0, 1, 1} : Rect{i % 10, 5, 1, 1};
    ASSERT_EQ(p.handler.postRequest(task, Pipeline::recordOf(i > kLimit, area)), QEL_SUCCESS);
  }
  gate.open.set(true);
  for (int i = 0; i < kLimit; ++i) EXPECT_EQ(areaOf(p.next()), (Rect{i, 0, 1, 1}));
  EXPECT_EQ(areaOf(p.next()), (Rect{0, 5, 10, 1}));

  p.handler.stop();
  EXPECT_EQ(p.handler.postRequest(task, Pipeline::recordOf(false, kWhole)), QEL_SUCCESS);
  task.stop();
  EXPECT_TRUE(p.messages.get().empty());
  EXPECT_EQ(p.handler.postRequest(task, Pipeline::recordOf(false, kWhole)), QEL_FAILURE);
}

}  // namespace
