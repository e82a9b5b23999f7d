/*
 * Converts between numbers, samples and message bytes. Writer appends fields to a buffer, while
 * Reader's fields all pass through take(), which checks the length and, for a stream, fetches just
 * the missing bytes.
 */
#include "Wire.h"

#include <algorithm>

namespace sim {
namespace {

// More than any frame. A longer field means that the stream has been misread.
constexpr size_t kMaxFieldBytes = 64 << 20;

}  // namespace

Bytes join(std::initializer_list<Bytes> pieces) {
  Writer joined;
  for (const Bytes& piece : pieces) joined.bytes(piece);
  return joined.done();
}

Bytes slice(const Bytes& bytes, size_t begin, size_t end) {
  // Both ends are clamped, so a range beyond the data is empty: of 3 bytes, 2 to 9 gives one and 5
  // to 9 none.
  end = std::min(end, bytes.size());
  return {bytes.data() + std::min(begin, end), bytes.data() + end};
}

Bytes bytesOf(const Samples& samples, ByteOrder order) {
  Writer out(order);
  for (const int16_t sample : samples) out.u16(static_cast<uint16_t>(sample));
  return out.done();
}

Samples samplesOf(const Bytes& bytes, ByteOrder order) {
  if (bytes.size() % 2 != 0) fail(bytes.size(), " bytes are no whole number of samples");
  Samples samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(numberAt(&bytes[2 * i], 2, order));
  }
  return samples;
}

Writer& Writer::number(uint32_t value, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    // For 0x1234 in 2 bytes, big-endian shifts by 8 and then 0, giving 12 34; little-endian gives
    // 34 12.
    const size_t byte = mOrder == ByteOrder::kBig ? size - 1 - i : i;
    mBytes.push_back(static_cast<uint8_t>(value >> 8 * byte));
  }
  return *this;
}

Bytes Reader::bytes(size_t size) {
  const uint8_t* begin = take(size);
  return {begin, begin + size};
}

std::string Reader::text(size_t size) {
  const uint8_t* begin = take(size);
  return {begin, begin + size};
}

const uint8_t* Reader::take(size_t size) {
  if (size > remaining()) {
    // Checked before the buffer grows, so that a misread length cannot demand a huge allocation.
    if (!mStream || size > kMaxFieldBytes) {
      fail("a field of ", size, " bytes at offset ", mPosition, " passes the end of the message");
    }
    mBytes.resize(mPosition + size);
    mStream(&mBytes[mPosition], size);
  }
  mPosition += size;
  return mBytes.data() + mPosition - size;
}

void Reader::expectEnd(const char* what) const {
  if (remaining() != 0) fail(what, " is ", remaining(), " bytes too long");
}

Bytes Reader::consumed() {
  // Cuts off given bytes that were not read.
  mBytes.resize(mPosition);
  return std::move(mBytes);
}

}  // namespace sim
