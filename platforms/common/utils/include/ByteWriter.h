#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Writes fields into a caller's buffer, and never past its end.
//
// A write that does not fit is dropped, with all that follow, and makes ok() false, so a builder
// writes a whole message and checks once. Numbers are big-endian, except through native().
class ByteWriter {
 public:
  ByteWriter(void* buffer, size_t capacity)
      : mBuffer(static_cast<uint8_t*>(buffer)), mCapacity(buffer ? capacity : 0) {}

  bool ok() const { return mOk; }
  size_t size() const { return mSize; }
  size_t remaining() const { return mCapacity - mSize; }

  void u8(uint8_t value) { bigEndian(value); }
  void u16(uint16_t value) { bigEndian(value); }
  void u32(uint32_t value) { bigEndian(value); }
  void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }

  // A number in this machine's byte order, as local sockets carry it.
  template <class T>
  void native(T value) {
    bytes(&value, sizeof value);
  }

  void bytes(const void* data, size_t count) {
    uint8_t* field = reserve(count);
    if (field && count > 0) std::memcpy(field, data, count);
  }

  void zeros(size_t count) {
    if (uint8_t* field = reserve(count)) std::memset(field, 0, count);
  }

  // Claims `count` bytes for the caller to fill in place; null when they do not fit.
  uint8_t* reserve(size_t count) {
    mOk = mOk && count <= remaining();
    if (!mOk) return nullptr;
    uint8_t* field = mBuffer + mSize;
    mSize += count;
    return field;
  }

 private:
  template <class T>
  void bigEndian(T value) {
    uint8_t* field = reserve(sizeof(T));
    if (!field) return;
    for (size_t i = 0; i < sizeof(T); ++i) {
      field[i] = static_cast<uint8_t>(value >> 8 * (sizeof(T) - 1 - i));
    }
  }

  uint8_t* mBuffer;
  size_t mCapacity;
  size_t mSize = 0;
  bool mOk = true;
};
