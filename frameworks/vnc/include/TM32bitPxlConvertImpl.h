#pragma once

#include "TMPxlConvertDefaultImpl.h"

// For a server of 32 bits per pixel: a table for each channel. Channels are rounded to the nearest.
class TM32bitPxlConvertImpl final : public TMPxlConvertDefaultImpl {
 public:
  bool convert(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t* dstLen) const override;

 private:
  void createTable(const PixelFormat& server, const PixelFormat& client) override;
  void destroyTable() override;

  static Table channelTable(Channel from, Channel to);

  Table mRedTable;
  Table mGreenTable;
  Table mBlueTable;
};
