#include "MessageAssembler.h"

#include <algorithm>
#include <new>
#include <utility>

bool MessageAssembler::fillTo(size_t length, ByteReader& chunk) {
  if (length > mCapacity && !reserve(std::max(length, kUsualCapacity))) return false;
  const size_t count = std::min(length - mPrevMsgLength, chunk.remaining());
  chunk.bytes(mBytes.get() + mPrevMsgLength, count);
  mPrevMsgLength += static_cast<uint32_t>(count);
  return true;
}

void MessageAssembler::clear() {
  mPrevMsgLength = 0;
  if (mCapacity <= kUsualCapacity) return;
  mBytes.reset();
  mCapacity = 0;
}

bool MessageAssembler::reserve(size_t capacity) {
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[capacity]);
  if (!bytes) return false;
  std::copy_n(mBytes.get(), mPrevMsgLength, bytes.get());
  mBytes = std::move(bytes);
  mCapacity = capacity;
  return true;
}
