#pragma once

#include "TMPxlConvertDefaultImpl.h"

// For a server of 16 bits per pixel: one table holds every pixel. Channels are rounded down.
class TM16bitPxlConvertImpl final : public TMPxlConvertDefaultImpl {
 public:
  bool convert(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t* dstLen) const override;

 private:
  void createTable(const PixelFormat& server, const PixelFormat& client) override;
  void destroyTable() override;

  Table mPixelTable;
};
