#pragma once

#include <memory>

#include "TMPxlConvertImpl.h"

// Turns the display's pixels into the format that the head unit asked for.
//
// Not thread-safe. Once an update handler has it, only the handler may call it: it takes the
// client's format from TMEncoding, so that one update converts and encodes for the same format.
class TMPixelConversion {
 public:
  // Only a server of 16 or 32 bits per pixel gets a converter.
  explicit TMPixelConversion(const PixelFormat& server) { init(server); }

  // Does nothing unless the bits per pixel change, and then forgets the client's format.
  void setSrvPixelFormat(const PixelFormat& server);
  void setClientPixelFormat(const PixelFormat& client);
  // QEL_FAILURE without a converter.
  int getSrvPixelFormat(PixelFormat& out) const;
  int getClientPixelFormat(PixelFormat& out) const;

  bool isPxlConversionEnabled() const;
  // As TMPxlConvertImpl::convert(); false without a converter.
  bool convert(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t* dstLen) const;

 private:
  void init(const PixelFormat& server);

  std::unique_ptr<TMPxlConvertImpl> m_pConverter;
};
