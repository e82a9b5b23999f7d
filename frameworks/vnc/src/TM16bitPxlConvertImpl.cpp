#include "TM16bitPxlConvertImpl.h"

#include <new>

void TM16bitPxlConvertImpl::createTable(const PixelFormat& server, const PixelFormat& client) {
  constexpr uint32_t kEntries = UINT16_MAX + 1;
  mPixelTable.reset(new (std::nothrow) uint32_t[kEntries]());
  if (!mPixelTable) return;

  const Channels from = channelsOf(server);
  // A client of 32 bits may put a channel above the source's 16.
  const Channels to = channelsOf(client, {kHighestShift, {0, 5, 11}});
  for (uint32_t pixel = 0; pixel < kEntries; ++pixel) {
    for (size_t c = 0; c < from.size(); ++c) {
      mPixelTable[pixel] |= rescale(from[c].of(pixel), from[c], to[c], 0);
    }
  }
}

void TM16bitPxlConvertImpl::destroyTable() { mPixelTable.reset(); }

bool TM16bitPxlConvertImpl::convert(const uint8_t* src, size_t srcLen, uint8_t* dst,
                                    size_t* dstLen) const {
  const uint32_t* table = mPixelTable.get();
  if (!beginConvert(src, dst, dstLen, table != nullptr)) return false;
  if (needsTables()) {
    *dstLen = convertPixels<uint16_t>(src, srcLen, dst, [table](uint16_t p) { return table[p]; });
  } else {
    *dstLen = convertPixels<uint16_t>(src, srcLen, dst, [](uint16_t p) { return p; });
  }
  return true;
}
