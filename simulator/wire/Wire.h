#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Failure.h"

namespace sim {

using Bytes = std::vector<uint8_t>;
// 16-bit audio, its channels interleaved.
using Samples = std::vector<int16_t>;

enum class ByteOrder { kBig, kLittle };

Bytes join(std::initializer_list<Bytes> pieces);
// The bytes from `begin` up to `end`, as far as there are any.
Bytes slice(const Bytes& bytes, size_t begin, size_t end = SIZE_MAX);

inline uint32_t numberAt(const uint8_t* bytes, size_t size, ByteOrder order) {
  uint32_t number = 0;
  for (size_t i = 0; i < size; ++i) {
    number = number << 8 | bytes[order == ByteOrder::kBig ? i : size - 1 - i];
  }
  return number;
}

Bytes bytesOf(const Samples& samples, ByteOrder order);
Samples samplesOf(const Bytes& bytes, ByteOrder order);

// Builds a message: `return Writer().u8(5).u16(x).done();`
class Writer {
 public:
  explicit Writer(ByteOrder order = ByteOrder::kBig) : mOrder(order) {}

  Writer& u8(uint32_t value) { return number(value, 1); }
  Writer& u16(uint32_t value) { return number(value, 2); }
  Writer& u32(uint32_t value) { return number(value, 4); }
  Writer& padding(size_t size) { return bytes(Bytes(size)); }

  template <class Sequence>
  Writer& bytes(const Sequence& sequence) {
    for (const auto byte : sequence) mBytes.push_back(static_cast<uint8_t>(byte));
    return *this;
  }

  Bytes done() { return std::move(mBytes); }

 private:
  Writer& number(uint32_t value, size_t size);

  ByteOrder mOrder;
  Bytes mBytes;
};

// Reads big-endian fields from given bytes or from a stream. Fails where they run out.
class Reader {
 public:
  // Delivers exactly `size` bytes, or fails.
  using Stream = std::function<void(uint8_t* out, size_t size)>;

  explicit Reader(Bytes bytes) : mBytes(std::move(bytes)) {}
  // Never reads ahead of what it is asked for.
  explicit Reader(Stream stream) : mStream(std::move(stream)) {}

  uint8_t u8() { return *take(1); }
  uint16_t u16() { return static_cast<uint16_t>(numberAt(take(2), 2, ByteOrder::kBig)); }
  uint32_t u32() { return numberAt(take(4), 4, ByteOrder::kBig); }
  Bytes bytes(size_t size);
  std::string text(size_t size);
  // Valid until the next read.
  const uint8_t* take(size_t size);

  size_t remaining() const { return mBytes.size() - mPosition; }
  void expectEnd(const char* what) const;

  // Hands over the bytes that have been read so far. Ends the reader's use.
  Bytes consumed();

 private:
  Bytes mBytes;
  size_t mPosition = 0;
  Stream mStream;
};

}  // namespace sim
