#pragma once

#include <cstddef>
#include <cstdint>

#include "ByteWriter.h"
#include "PixelFormat.h"
#include "RectInfo.h"

inline constexpr int32_t ENC_TYPE_RAW = 0;
inline constexpr int32_t ENC_TYPE_SCALED_RLE = -525;
inline constexpr int32_t ENC_TYPE_H264 = 0x48323634;  // "H264"
inline constexpr int32_t PSEUDO_ENC_TYPE_TM = -523;
inline constexpr int32_t PSEUDO_ENC_TYPE_CTX_INFO = -524;
inline constexpr int32_t PSEUDO_ENC_TYPE_DESKTOPSIZE = -223;

// Writes one kind of rectangle into a FramebufferUpdate message. Encoders hold no lock.
class TMEncodingImpl {
 public:
  static constexpr size_t kRectHeaderBytes = 12;

  // What a rectangle shows: its pixels in the client's format, row after row without gaps, or one
  // H.264 frame. Bytes that already lie where they belong in the message are not copied.
  struct Source {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    int info = -1;  // what the display said of an H.264 frame
  };

  virtual ~TMEncodingImpl() = default;

  // False when the rectangle cannot be encoded or does not fit.
  virtual bool encode(const Source& src, ByteWriter& dst, const RectInfo& rect,
                      const PixelFormat& client) const = 0;

 protected:
  static void updateFrmBufHdr(ByteWriter& dst, int32_t encoding, const RectInfo& rect);
  static bool append(const Source& src, ByteWriter& dst);
};
