#pragma once

#include <cstddef>
#include <cstdint>

#include "PixelFormat.h"

// Turns the server's pixels into the client's. Not thread-safe.
class TMPxlConvertImpl {
 public:
  virtual ~TMPxlConvertImpl() = default;

  // `dst` holds 4 bytes for each source pixel and does not overlap `src`. For a client pixel of
  // less than 1 or more than 4 bytes nothing is written.
  virtual bool convert(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t* dstLen) const = 0;

  virtual void setSrvPixelFormat(const PixelFormat& format) = 0;
  virtual void setClientPixelFormat(const PixelFormat& format) = 0;
  virtual const PixelFormat& getSrvPixelFormat() const = 0;
  virtual const PixelFormat& getClientPixelFormat() const = 0;
  virtual bool isPxlConversionEnabled() const = 0;

 protected:
  // Leaves no table when memory is short.
  virtual void createTable(const PixelFormat& server, const PixelFormat& client) = 0;
  virtual void destroyTable() = 0;
};
