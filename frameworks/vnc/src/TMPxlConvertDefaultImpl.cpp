#include "TMPxlConvertDefaultImpl.h"

#include <tuple>

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

bool haveSameChannels(const PixelFormat& a, const PixelFormat& b) {
  const auto channels = [](const PixelFormat& f) {
    return std::tie(f.ui8_bitsPerPixel, f.ui8_depth, f.ui16_redMax, f.ui16_greenMax, f.ui16_blueMax,
                    f.ui8_redShift, f.ui8_greenShift, f.ui8_blueShift);
  };
  return channels(a) == channels(b);
}

bool haveSameByteOrder(const PixelFormat& a, const PixelFormat& b) {
  return (a.ui8_bigEndian != 0) == (b.ui8_bigEndian != 0);
}

void TMPxlConvertDefaultImpl::setSrvPixelFormat(const PixelFormat& format) {
  mSrvPxlFormat = format;
  applyFormats();
}

void TMPxlConvertDefaultImpl::setClientPixelFormat(const PixelFormat& format) {
  mClientPxlFormat = format;
  f_clientPxlFormatSet = true;
  applyFormats();
}

void TMPxlConvertDefaultImpl::applyFormats() {
  f_pxlConversionEnabled = isPxlConvertRequired();
  if (!f_pxlConvertRequired) return;
  destroyTable();
  createTable(mSrvPxlFormat, mClientPxlFormat);
}

bool TMPxlConvertDefaultImpl::isPxlConvertRequired() {
  if (!f_clientPxlFormatSet) {
    QEL_DEBUG("isPxlConvertRequired: Client Pixel format not set. No conversion required");
    return false;
  }
  f_pxlConvertRequired = !haveSameChannels(mSrvPxlFormat, mClientPxlFormat);
  f_endianConvertRequired = !haveSameByteOrder(mSrvPxlFormat, mClientPxlFormat);
  if (!f_pxlConvertRequired && !f_endianConvertRequired) return false;

  if (f_pxlConvertRequired) QEL_INFO("isPxlConvertRequired: Pixel Conversion should be performed");
  if (f_endianConvertRequired) {
    QEL_INFO("isPxlConvertRequired: Endian Conversion should be performed");
  }
  QEL_DEBUG("isPxlConvertRequired: Convert function should be called");
  return true;
}

bool TMPxlConvertDefaultImpl::isPxlConversionEnabled() const {
  QEL_INFO("isPxlConversionEnabled: %d", f_pxlConversionEnabled);
  return f_pxlConversionEnabled;
}

TMPxlConvertDefaultImpl::Channels TMPxlConvertDefaultImpl::channelsOf(const PixelFormat& format,
                                                                      const ShiftRule& rule) {
  Channels channels{{{format.ui16_redMax, format.ui8_redShift},
                     {format.ui16_greenMax, format.ui8_greenShift},
                     {format.ui16_blueMax, format.ui8_blueShift}}};
  for (size_t i = 0; i < channels.size(); ++i) {
    if (channels[i].shift > rule.limit) channels[i].shift = rule.defaults[i];
  }
  return channels;
}

uint32_t TMPxlConvertDefaultImpl::rescale(uint32_t value, Channel from, Channel to, uint32_t bias) {
  return from.max == 0 ? 0 : (value * to.max + bias) / from.max << to.shift;
}

bool TMPxlConvertDefaultImpl::beginConvert(const uint8_t* src, const uint8_t* dst, size_t* dstLen,
                                           bool hasTables) const {
  if (!src || !dst || !dstLen) {
    QEL_ERROR("convert: Invalid Input Arguments");
    return false;
  }
  *dstLen = 0;
  if (needsTables() && !hasTables) {
    QEL_ERROR("convert: Pixel Table is Empty");
    return false;
  }
  return true;
}
