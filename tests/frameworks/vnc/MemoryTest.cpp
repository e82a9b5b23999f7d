#include "DesktopFixture.h"
#include "ProcessResources.h"

namespace {

using Format = sim::Screen::Format;

struct MemoryCase {
  const char* name;
  Format panel;
  sim::PixelLayout client;
  int32_t encoding;
  bool locked = false;
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

// On a smaller panel the fixed allowance would hide a frame too many.
class ConnectionMemory : public DesktopFixture, public testing::WithParamInterface<MemoryCase> {
 protected:
  static constexpr sim::Size kFullHd{1920, 1080};

  ConnectionMemory() : DesktopFixture({{{kFullHd.height, kFullHd.width}, GetParam().panel}}) {}
};

TEST_P(ConnectionMemory, IsAtMostFourFramesAndFourMebibytes) {
  const MemoryCase& c = GetParam();
  if (c.locked) phone.change(QEL_FEATURE_DEVICE_LOCK, 1);
  if (c.encoding == sim::encoding::kH264) screen().pushH264({1, 2, 3}, 0);
  sim::HeadUnit::Profile profile = displayOf(kFullHd);
  profile.encodings.front() = c.encoding;
  profile.layout = c.client;
  sim::HeadUnit car = connect(profile);
  ASSERT_EQ(car.fetchPicture().pixels->encoding, c.encoding);

  // The simulator's own pictures outlast the connection, so they drop out of the difference.
  const size_t connected = heapInUse();
  car.close();
  ASSERT_TRUE(awaitRelease());
  runOn(coreTask());
  const size_t held = connected - heapInUse();

  const size_t frameBytes = kFullHd.area() * (c.panel == Format::kRgb16 ? 2 : 4);
  RecordProperty("bytes", std::to_string(held));
  EXPECT_GE(held, frameBytes) << "the count misses the buffers";
  EXPECT_LE(held, 4 * frameBytes + (4 << 20));
}

constexpr MemoryCase kCases[] = {
    {"ConvertedEncodedAndLocked", Format::kXrgb32, sim::kRgb565, sim::encoding::kSrle, true},
    {"NarrowPanelWidenedAndEncoded", Format::kRgb16, sim::kXrgb8888, sim::encoding::kSrle},
    {"NarrowPanelLocked", Format::kRgb16, sim::kRgb565, sim::encoding::kRaw, true},
    {"NarrowPanelAsH264", Format::kRgb16, sim::kRgb565, sim::encoding::kH264},
};

INSTANTIATE_TEST_SUITE_P(, ConnectionMemory, testing::ValuesIn(kCases),
                         testing::PrintToStringParamName());

}  // namespace
