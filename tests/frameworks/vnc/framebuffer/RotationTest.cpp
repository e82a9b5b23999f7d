#include <gtest/gtest.h>

#include "Formats.h"
#include "TMFbRotation.h"

namespace {

using sim::Bytes;

TEST(Rotation, TurnsAFrameByAQuarterEitherWayButStaysDisabled) {
  const Bytes source{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
  const struct {
    TMFbRotation::Rotation rotation;
    sim::PixelLayout layout;
    Bytes expected;  // empty when refused
  } cases[] = {
      {TMFbRotation::ROTATION_90, sim::kRgb565, {4, 4, 1, 1, 5, 5, 2, 2, 6, 6, 3, 3}},
      {TMFbRotation::ROTATION_270, sim::kRgb565, {3, 3, 6, 6, 2, 2, 5, 5, 1, 1, 4, 4}},
      {TMFbRotation::ROTATION_0, sim::kRgb565, {}},
      {TMFbRotation::ROTATION_180, sim::kRgb565, {}},
      {TMFbRotation::ROTATION_90, sim::kRgb888, {}},
  };
  TMFbRotation rotation({0, 0, 3, 2});
  for (const auto& c : cases) {
    rotation.setRotation(c.rotation);
    EXPECT_FALSE(rotation.isRotationEnabled());
    Bytes result(source.size());
    RectInfo out{};
    const bool turned =
        rotation.rotate(source.data(), {0, 0, 3, 2}, formatOf(c.layout), result.data(), out);
    EXPECT_EQ(turned ? result : Bytes{}, c.expected) << c.rotation;
    EXPECT_EQ(out, (turned ? RectInfo{0, 0, 2, 3} : RectInfo{})) << c.rotation;
  }
}

TEST(Rotation, MovesCoordinatesOnlyAt270Degrees) {
  TMFbRotation rotation({0, 0, 100, 50});
  uint16_t x = 0;
  uint16_t y = 0;
  EXPECT_FALSE(rotation.translateRfbCoOrdinatesToDevice(3, 7, x, y));
  rotation.setRotation(TMFbRotation::ROTATION_90);
  EXPECT_TRUE(rotation.translateRfbCoOrdinatesToDevice(3, 7, x, y));
  EXPECT_EQ(x + y, 0);

  rotation.setRotation(TMFbRotation::ROTATION_270);
  EXPECT_TRUE(rotation.translateRfbCoOrdinatesToDevice(3, 7, x, y));
  EXPECT_EQ(std::pair(+x, +y), std::pair(92, 3));
  RectInfo out{0, 0, 20, 10};
  rotation.translateRectangle({3, 7, 1, 1}, out);
  EXPECT_EQ(out, (RectInfo{12, 3, 20, 10}));
}

}  // namespace
