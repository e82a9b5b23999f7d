#pragma once

#include "TMEncodingImpl.h"

// MirrorLink's scaled run-length encoding: each row is a count and that many packets, and a packet
// is one number, in the client's byte order, with the run's length above the pixel's value.
class TMEncSRLE final : public TMEncodingImpl {
 public:
  // Whether a packet has room for every colour bit of the format.
  static bool canCarry(const PixelFormat& client);

  // The most that a rectangle takes, with its header. Noise takes this much.
  static size_t maxBytes(const RectInfo& rect);

  // The source may lie in `dst`, at the end of the next maxBytes() or behind: packets never catch
  // up with the pixels that are still to be read.
  bool encode(const Source& src, ByteWriter& dst, const RectInfo& rect,
              const PixelFormat& client) const override;
};
