/*
 * Checks that reader and writer share one big-endian layout, in which FF FF FD F5 is -523, and
 * that each remembers its first overrun and refuses later calls, even those that would fit.
 */
#include <gmock/gmock.h>

#include <array>

#include "ByteReader.h"
#include "ByteWriter.h"

using testing::ElementsAre;

TEST(ByteReader, ReadsBigEndianAndStaysFailedAfterAnOverrun) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFD, 0xF5, 0x08};
  ByteReader reader(bytes, sizeof bytes);
  EXPECT_EQ(reader.u8(), 0x01);
  EXPECT_EQ(reader.u16(), 0x0203);
  EXPECT_EQ(reader.i32(), -523);
  EXPECT_TRUE(reader.ok());

  // Seven of the eight bytes are used by now. A length of SIZE_MAX also catches a bounds check
  // that adds it to the position and wraps round.
  EXPECT_EQ(reader.take(SIZE_MAX), nullptr);
  EXPECT_EQ(reader.u8(), 0) << "although one byte is left";
  EXPECT_FALSE(reader.ok());
}

TEST(ByteWriter, WritesBigEndianAndDropsEverythingFromAnOverrunOn) {
  std::array<uint8_t, 8> buffer{};
  ByteWriter writer(buffer.data(), buffer.size());
  writer.u8(0x01);
  writer.u16(0x0203);
  writer.i32(-523);
  EXPECT_TRUE(writer.ok());

  writer.u16(0xAAAA);
  writer.u8(0xBB);
  EXPECT_FALSE(writer.ok());
  EXPECT_EQ(writer.size(), 7U);
  EXPECT_THAT(buffer, ElementsAre(0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFD, 0xF5, 0));
}
