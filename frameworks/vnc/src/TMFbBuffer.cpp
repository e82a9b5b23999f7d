#include "TMFbBuffer.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// The room grows in steps that keep the frame aligned. One holds thirty context rectangles.
constexpr size_t kRoomStep = 1024;

}  // namespace

bool TMFbBuffer::resize(size_t capacity, Fill fill) {
  if (mStorage && mCapacity == capacity && mFill == fill) return true;
  release();
  return allocate(kRoomStep, capacity, fill);
}

uint8_t* TMFbBuffer::front(size_t headerBytes, size_t keepBytes) {
  if (headerBytes > mHeaderRoom) {
    TMFbBuffer grown;
    const size_t room = (headerBytes + kRoomStep - 1) / kRoomStep * kRoomStep;
    if (!grown.allocate(room, mCapacity, mFill)) return nullptr;
    std::memcpy(grown.data(), data(), keepBytes);
    *this = std::move(grown);
  }
  return data() - headerBytes;
}

bool TMFbBuffer::allocate(size_t room, size_t capacity, Fill fill) {
  mStorage.reset(new (std::nothrow) uint8_t[room + capacity]);
  if (!mStorage) return false;
  mHeaderRoom = room;
  mCapacity = capacity;
  mFill = fill;
  if (fill == Fill::kZeros) std::memset(data(), 0, capacity);
  return true;
}
