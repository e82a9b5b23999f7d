#include <thread>

#include "Pipeline.h"

namespace {

using sim::Rect;

constexpr sim::PixelLayout kLayouts[] = {
    sim::kXrgb8888, sim::kXbgr8888, sim::kRgb888, sim::kRgb565,
    sim::kRgb555,   sim::kRgb444,   sim::kRgb343, sim::kRgb332,
};
constexpr sim::Size kSizes[] = {{16, 9}, {32, 18}, {48, 27}, {64, 36}};

// A phone and a head unit that do whatever the dice say.
class RandomSession {
 public:
  explicit RandomSession(unsigned seed)
      : p({ENC_TYPE_RAW, PSEUDO_ENC_TYPE_CTX_INFO, PSEUDO_ENC_TYPE_DESKTOPSIZE},
          seed % 4 == 0 ? sim::Screen::Format::kRgb16 : sim::Screen::Format::kXrgb32),
        mRandom(seed) {}

  void act() {
    const int dice = below(100);
    if (dice < 25) return p.fill(anyArea(), below(3) * 0x7F3F1FU);  // often back to an old colour
    if (dice < 35) return p.drawNoise(anyArea(), mRandom);
    if (dice < 65) return p.request(true, anyArea());
    if (dice < 75) return p.request(false, anyArea());
    if (dice < 80) return p.handler.setPendingUpdateSend(false);
    if (dice < 83) return p.host.setRecords(below(40));
    if (dice < 86) return void(p.encoding.setContextInfo({uint32_t(below(3)), 0, 0, 1, 1, 0, 0}));
    if (dice < 92) return changeEncoding();
    if (dice < 97) return changeLayout();
    changeSize();
  }

  void expectConvergence() {
    const Rect area = anyArea();
    p.request(true, area);
    applyUpdates();
    if (!shows(area)) p.next();
    ASSERT_TRUE(shows(area)) << area << " as " << p.decoder.layout();
  }

 private:
  int below(int limit) { return static_cast<int>(mRandom() % limit); }

  Rect anyArea() {
    if (below(4) == 0) return {0, 0, mSize.width, mSize.height};
    const int x = below(mSize.width);
    const int y = below(mSize.height);
    return {x, y, 1 + below(mSize.width - x), 1 + below(mSize.height - y)};
  }

  void applyUpdates() {
    for (const sim::Bytes& message : p.messages.take()) p.decoder.decode(message);
  }

  // Leaves no update on its way, and mends nothing of the picture.
  void quiesce() {
    p.request(false, {});
    applyUpdates();
  }

  void changeEncoding() {
    p.encoding.setEncMode(static_cast<TMEncoding::eEncMode>(below(3)));
    listEncodings(p.encoding, {below(3) ? ENC_TYPE_SCALED_RLE : ENC_TYPE_RAW});
  }

  void changeLayout() {
    quiesce();
    const sim::PixelLayout layout = kLayouts[below(std::size(kLayouts))];
    p.setLayout(below(2) ? layout : layout.inBigEndian());
  }

  void changeSize() {
    mSize = kSizes[below(std::size(kSizes))];
    p.rescale(mSize);
    quiesce();
  }

  bool shows(const Rect& area) {
    const sim::Picture expected = p.expected();
    for (int y = area.y; y < area.y + area.height; ++y) {
      for (int x = area.x; x < area.x + area.width; ++x) {
        if (p.decoder.picture().at(x, y) != expected.at(x, y)) return false;
      }
    }
    return true;
  }

  Pipeline p;
  std::mt19937 mRandom;
  sim::Size mSize = Pipeline::kSize;
};

class Convergence : public testing::TestWithParam<unsigned> {};

TEST_P(Convergence, AnAreaThatIsAskedForEqualsThePhonesWhateverWentBefore) {
  RandomSession session(GetParam());
  for (int round = 0; round < 80; ++round) {
    for (int i = 0; i < 6; ++i) session.act();
    ASSERT_NO_FATAL_FAILURE(session.expectConvergence()) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Convergence, testing::Range(1U, 5U));

// Applies the message in the one of `layouts` in which it is well-formed and shows `colour`.
bool applyInAnyLayout(sim::UpdateDecoder& decoder, const sim::Bytes& message, uint32_t colour) {
  for (const sim::PixelLayout& layout : kLayouts) {
    decoder.setLayout(layout);
    try {
      const sim::Update update = decoder.decode(message);
      const sim::Picture& shown = decoder.picture();
      if (update.desktopSize || shown == seenThrough(sim::Picture(shown.size(), colour), layout)) {
        return true;
      }
    } catch (const sim::Failure&) {
      continue;
    }
  }
  return false;
}

TEST(RacingChanges, EachUpdateHasOneSizeFormatAndEncoding) {
  constexpr uint32_t kColour = 0xC08020;
  Pipeline p({ENC_TYPE_RAW, PSEUDO_ENC_TYPE_CTX_INFO, PSEUDO_ENC_TYPE_DESKTOPSIZE});
  p.screen.setPainter([](sim::Picture& picture) { picture.fill(kColour); });

  // Each round's changes start together with its request.
  constexpr int kRounds = 200;
  sim::Monitor<int> started;
  std::thread changer([&] {
    std::mt19937 random(1);
    for (int round = 1; round <= kRounds; ++round) {
      if (!started.waitUntil([&](int count) { return count >= round; })) return;
      if (random() % 4 == 0) p.rescale(kSizes[random() % std::size(kSizes)]);
      p.encoding.setClientPixelFormat(formatOf(kLayouts[random() % std::size(kLayouts)]));
      listEncodings(p.encoding, {random() % 2 ? ENC_TYPE_SCALED_RLE : ENC_TYPE_RAW});
      p.encoding.setContextInfo({static_cast<uint32_t>(round), 0, 0, 1, 1, 0, 0});
      p.host.setRecords(random() % 40);
    }
  });
  for (int round = 1; round <= kRounds && !HasFailure(); ++round) {
    started.set(round);
    p.handler.signalIncrUpdate({0, 0, 64, 36});
    p.encoding.setContextFlag();
    EXPECT_TRUE(applyInAnyLayout(p.decoder, p.messages.next().value_or(sim::Bytes{}), kColour))
        << "round " << round;
  }
  started.set(kRounds);
  changer.join();
}

}  // namespace
