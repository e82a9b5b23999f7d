#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads fields from bytes that a peer sent, and never past their end.
//
// A read that does not fit yields zeros and makes ok() false for good, so a parser reads a whole
// record and checks once. Numbers are big-endian, except through native().
class ByteReader {
 public:
  ByteReader(const void* data, size_t size)
      : mData(static_cast<const uint8_t*>(data)), mSize(data ? size : 0) {}

  bool ok() const { return mOk; }
  size_t position() const { return mPosition; }
  size_t remaining() const { return mSize - mPosition; }

  uint8_t u8() { return bigEndian<uint8_t>(); }
  uint16_t u16() { return bigEndian<uint16_t>(); }
  uint32_t u32() { return bigEndian<uint32_t>(); }
  int32_t i32() { return static_cast<int32_t>(u32()); }

  // A number in this machine's byte order, as local sockets carry it.
  template <class T>
  T native() {
    T value;
    bytes(&value, sizeof value);
    return value;
  }

  void bytes(void* out, size_t count) {
    if (count == 0) return;
    if (const uint8_t* field = take(count)) {
      std::memcpy(out, field, count);
    } else {
      std::memset(out, 0, count);
    }
  }

  void skip(size_t count) { take(count); }

  // Consumes `count` bytes and returns them in place, or null when there are not so many.
  const uint8_t* take(size_t count) {
    mOk = mOk && count <= remaining();
    if (!mOk) return nullptr;
    const uint8_t* field = mData + mPosition;
    mPosition += count;
    return field;
  }

 private:
  template <class T>
  T bigEndian() {
    const uint8_t* field = take(sizeof(T));
    if (!field) return 0;
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value << 8 | field[i]);
    return value;
  }

  const uint8_t* mData;
  size_t mSize;
  size_t mPosition = 0;
  bool mOk = true;
};
