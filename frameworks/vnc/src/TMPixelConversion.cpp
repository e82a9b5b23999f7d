#include "TMPixelConversion.h"

#include "Logging.h"
#include "QelTypes.h"
#include "TM16bitPxlConvertImpl.h"
#include "TM32bitPxlConvertImpl.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

void TMPixelConversion::init(const PixelFormat& server) {
  if (server.ui8_bitsPerPixel == 16) {
    QEL_DEBUG("init: creating 16 bit pixel converter");
    m_pConverter = std::make_unique<TM16bitPxlConvertImpl>();
  } else if (server.ui8_bitsPerPixel == 32) {
    QEL_DEBUG("init: creating 32 bit pixel converter");
    m_pConverter = std::make_unique<TM32bitPxlConvertImpl>();
  } else {
    QEL_ERROR("init: Invalid Pixel Format");
    m_pConverter.reset();
    return;
  }
  m_pConverter->setSrvPixelFormat(server);
}

void TMPixelConversion::setSrvPixelFormat(const PixelFormat& server) {
  if (!m_pConverter ||
      m_pConverter->getSrvPixelFormat().ui8_bitsPerPixel != server.ui8_bitsPerPixel) {
    init(server);
  }
}

void TMPixelConversion::setClientPixelFormat(const PixelFormat& client) {
  if (m_pConverter) m_pConverter->setClientPixelFormat(client);
}

int TMPixelConversion::getSrvPixelFormat(PixelFormat& out) const {
  if (!m_pConverter) return QEL_FAILURE;
  out = m_pConverter->getSrvPixelFormat();
  return QEL_SUCCESS;
}

int TMPixelConversion::getClientPixelFormat(PixelFormat& out) const {
  if (!m_pConverter) return QEL_FAILURE;
  out = m_pConverter->getClientPixelFormat();
  return QEL_SUCCESS;
}

bool TMPixelConversion::isPxlConversionEnabled() const {
  return m_pConverter && m_pConverter->isPxlConversionEnabled();
}

bool TMPixelConversion::convert(const uint8_t* src, size_t srcLen, uint8_t* dst,
                                size_t* dstLen) const {
  return m_pConverter && m_pConverter->convert(src, srcLen, dst, dstLen);
}
