#include "TMFbSender.h"

#include <algorithm>
#include <cstring>

#include "Logging.h"
#include "QeldisplayUpdate.h"
#include "RfbMessages.h"
#include "TMEncSRLE.h"
#include "TMPxlConvertDefaultImpl.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr size_t kWidestPixelBytes = 4;
constexpr size_t kMinH264Capacity = 1 << 20;
constexpr size_t kDesktopSizeMessageBytes = 16;

QelDisplayConfig configOf(const QelDisplayInterface& display) {
  QelDisplayConfig config{};
  if (display.getDisplayConfig(config) != QEL_SUCCESS) {
    QEL_ERROR("TMFbUpdateHandler::getDisplayConfig failure Impl is null");
  }
  return config;
}

RectInfo rectOf(const QelDisplayConfig& config) {
  return {0, 0, config.ui16_width, config.ui16_height};
}

size_t panelPixelsOf(const QelDisplayInterface& display) {
  RectInfo panel{};
  display.getNativeDimension(panel.ui16_width, panel.ui16_height);
  return panel.area();
}

}  // namespace

TMFbSender::TMFbSender(TMEncoding& encoding, TMPixelConversion& conversion,
                       const QelDisplayInterface& display, Notifier& notifier)
    : mEncoding(encoding),
      mConversion(conversion),
      mNotifier(notifier),
      mDispConfig(configOf(display)),
      mBitsPerPixel(mDispConfig.ui8_bitsPerPixel),
      mPanelPixels(panelPixelsOf(display)),
      mDispRect(rectOf(mDispConfig)) {
  QEL_INFO("Display Rect Width:%d", mDispRect.ui16_width);
  QEL_INFO("Display Rect Height:%d", mDispRect.ui16_height);
  QEL_INFO("mBitsPerPixel:%d", mBitsPerPixel);
}

void TMFbSender::renewDispRect(const QelDisplayInterface* display) {
  if (display) mDispRect = rectOf(configOf(*display));
  mEncoding.setDispRect(mDispRect);
  mHistory.forget(mHistory.display());
}

void TMFbSender::releaseBuffers() {
  mHistory.release();
  mSendTempBuf1.release();
  mSendTempBuf2.release();
}

TMFbSender::Outcome TMFbSender::update(QelDisplayInterface* display, const Request& request,
                                       const std::atomic<bool>& stillWanted) {
  Frame frame;
  if (!mEncoding.getPseudoDesktopFlag()) {
    const bool h264 = mEncoding.getEncoding() == ENC_TYPE_H264;
    const auto instead = h264 ? fetchH264(display, request, frame) : fetchPixels(display, frame);
    if (instead) return *instead;
  }
  if (!request.full && !stillWanted) return Outcome::kDropped;

  // The settings are taken only now, since the display may have kept this thread for a while.
  if (request.full) mEncoding.setContextFlag();
  const TMEncoding::Update settings = mEncoding.beginUpdate();
  const Outcome outcome = settings.desktopSize ? sendDesktopSize(display, settings, request.rect)
                                               : sendFrame(frame, settings, request);
  if (outcome != Outcome::kSent) mEncoding.abandonUpdate(settings);
  return outcome;
}

std::optional<TMFbSender::Outcome> TMFbSender::fetchPixels(QelDisplayInterface* display,
                                                           Frame& frame) {
  if (!preparePixelBuffers()) return Outcome::kDropped;
  if (!display) {
    std::memcpy(mSendTempBuf2.data(), mHistory.frame(), mDispRect.area() * bytesPerPixel());
    frame.kind = Frame::kStill;
    return std::nullopt;
  }
  const auto fetched = display->fetchFrame(mSendTempBuf2.data(), mSendTempBuf2.capacity());
  if (!acceptSize({0, 0, fetched.width, fetched.height})) return Outcome::kPollLater;
  frame.kind = fetched.still ? Frame::kStill : Frame::kLive;
  return std::nullopt;
}

std::optional<TMFbSender::Outcome> TMFbSender::fetchH264(QelDisplayInterface* display,
                                                         const Request& request, Frame& frame) {
  if (!display || !prepareH264Buffer()) return Outcome::kDropped;
  if (!acceptSize(rectOf(configOf(*display)))) return Outcome::kPollLater;

  const int mode = request.full || mH264FrameLost ? QEL_FILL_FULL : QEL_FILL_INCREMENTAL;
  const int length = display->fillBuffer(mSendTempBuf2.data(), frame.info, mode);
  QEL_INFO("run: while len1 %d, %d", length, frame.info);
  frame.kind = Frame::kH264;
  if (length < 1) {
    // A change of context does not wait for a frame.
    if (request.full || !mEncoding.getContextFlag()) return Outcome::kPollAgain;
    return std::nullopt;
  }

  mH264FrameLost = true;
  frame.length = static_cast<size_t>(length);
  const bool usable =
      frame.length <= mSendTempBuf2.capacity() && acceptSize(rectOf(configOf(*display)));
  if (!usable) return Outcome::kPollLater;
  return std::nullopt;
}

// The desktop announces a rescaled display, and frames wait for that. Nobody announces a turned
// one.
bool TMFbSender::acceptSize(const RectInfo& size) {
  if (size == mDispRect) return true;
  const bool turned = size == RectInfo{0, 0, mDispRect.ui16_height, mDispRect.ui16_width};
  if (!turned) return false;
  if (!mEncoding.isEncodingSupported(PSEUDO_ENC_TYPE_DESKTOPSIZE)) return true;
  mEncoding.requestDesktopSize();
  return false;
}

bool TMFbSender::preparePixelBuffers() {
  if (mDispRect.empty() || bytesPerPixel() == 0) return false;
  if (mHistory.display() == mDispRect) return true;

  releaseBuffers();
  if (mSendTempBuf2.resize(mDispRect.area() * bytesPerPixel(), TMFbBuffer::Fill::kZeros) &&
      mHistory.reset(mDispRect, bytesPerPixel())) {
    return true;
  }
  QEL_ERROR("no memory for frames of %d x %d", mDispRect.ui16_width, mDispRect.ui16_height);
  releaseBuffers();
  return false;
}

// SRLE of noise takes more than any conversion gives.
bool TMFbSender::prepareOutputBuffer() {
  if (mSendTempBuf1.resize(TMEncSRLE::maxBytes(mDispRect), TMFbBuffer::Fill::kNothing)) return true;
  QEL_ERROR("no memory to convert or encode a frame");
  return false;
}

// The display takes neither a capacity nor a lock for an H.264 frame, and may be rescaled while it
// writes one. So there is room for a raw frame of the whole panel, most of it never touched.
bool TMFbSender::prepareH264Buffer() {
  mHistory.release();
  mSendTempBuf1.release();
  const size_t rawBytes = std::max(mPanelPixels, mDispRect.area()) * kWidestPixelBytes;
  if (mSendTempBuf2.resize(std::max(rawBytes, kMinH264Capacity), TMFbBuffer::Fill::kNothing)) {
    return true;
  }
  QEL_ERROR("no memory for an H.264 frame");
  return false;
}

TMFbSender::Outcome TMFbSender::sendDesktopSize(const QelDisplayInterface* display,
                                                const TMEncoding::Update& settings,
                                                const RectInfo& rect) {
  if (display && rectOf(configOf(*display)).empty()) return Outcome::kDropped;
  renewDispRect(display);
  uint8_t message[kDesktopSizeMessageBytes];
  return deliver(settings, {}, message, sizeof message, rect);
}

TMFbSender::Outcome TMFbSender::sendFrame(const Frame& frame, const TMEncoding::Update& settings,
                                          const Request& request) {
  const bool settingsChanged =
      frame.kind == Frame::kNone || (frame.kind == Frame::kH264) != settings.isH264();
  if (settingsChanged) return Outcome::kPollAgain;

  RectInfo rect = intersection(request.rect, mDispRect);
  if (settings.isH264()) return sendRfbH264Update(frame, settings, rect);

  adoptFormat(settings.format);
  if (request.full) {
    QEL_INFO("handleEvents: calling  sendRfbFbUpdate");
    return sendRfbFbUpdate(settings, rect);
  }
  if (rect.empty()) {
    QEL_WARN("handleEvents:incremental data received out of order, ignore this data");
    return Outcome::kDropped;
  }
  if (settings.context) {
    QEL_DEBUG("getIncrFbUpdate Oreintation change or  context  change ..no diff just send");
  } else {
    rect = mHistory.getIncrFbUpdate(mSendTempBuf2.data(), rect);
  }
  if (!rect.empty()) return sendRfbFbUpdate(settings, rect);
  return frame.kind == Frame::kStill ? Outcome::kPollLater : Outcome::kPollAgain;
}

// What the head unit was sent in another format may have had fewer colours.
void TMFbSender::adoptFormat(const PixelFormat& format) {
  if (haveSameChannels(format, mSentFormat) && haveSameByteOrder(format, mSentFormat)) return;
  mSentFormat = format;
  mConversion.setClientPixelFormat(format);
  mHistory.forget(mDispRect);
}

TMFbSender::Outcome TMFbSender::sendRfbFbUpdate(const TMEncoding::Update& settings,
                                                const RectInfo& rect) {
  const size_t length = rect.area() * bytesPerPixel();
  QEL_INFO("sendRfbFbUpdate: Display rectangle buffer length: %d", static_cast<int>(length));
  TMFbBuffer& frame = mHistory.remember(mSendTempBuf2, rect);
  std::optional<Pixels> pixels = Pixels{&frame, 0, length};
  if (mConversion.isPxlConversionEnabled()) pixels = convert(*pixels, settings, rect);

  const Outcome outcome = pixels ? sendPixels(*pixels, settings, rect) : Outcome::kDropped;
  if (outcome != Outcome::kSent) mHistory.forget(rect);
  return outcome;
}

std::optional<TMFbSender::Pixels> TMFbSender::convert(const Pixels& pixels,
                                                      const TMEncoding::Update& settings,
                                                      const RectInfo& rect) {
  QEL_INFO("sendRfbFbUpdate: Pixel conversion enabled");
  if (!prepareOutputBuffer()) return std::nullopt;
  Pixels converted{&mSendTempBuf1, 0, rect.area() * (settings.format.ui8_bitsPerPixel / 8)};
  if (settings.encodingFor(rect, converted.length) == ENC_TYPE_SCALED_RLE) {
    converted.offset = TMEncSRLE::maxBytes(rect) - converted.length;
  }
  if (!mConversion.convert(pixels.data(), pixels.length, converted.data(), &converted.length)) {
    return std::nullopt;
  }
  QEL_INFO("sendRfbFbUpdate: buffer length after pixel conversion: %d",
           static_cast<int>(converted.length));
  return converted;
}

TMFbSender::Outcome TMFbSender::sendPixels(const Pixels& pixels, const TMEncoding::Update& settings,
                                           const RectInfo& rect) {
  if (settings.encodingFor(rect, pixels.length) == ENC_TYPE_RAW) {
    QEL_INFO("sendRfbFbUpdate: Updating Raw data");
    return sendFrom(pixels, *pixels.buffer, settings, rect);
  }
  QEL_INFO("sendRfbFbUpdate: Encoding enabled: f_sendTempBuf2: %d",
           pixels.buffer != &mSendTempBuf1);
  if (!prepareOutputBuffer()) return Outcome::kDropped;
  return sendFrom(pixels, mSendTempBuf1, settings, rect);
}

TMFbSender::Outcome TMFbSender::sendRfbH264Update(const Frame& frame,
                                                  const TMEncoding::Update& settings,
                                                  const RectInfo& rect) {
  const Outcome outcome =
      sendFrom({&mSendTempBuf2, 0, frame.length, frame.info}, mSendTempBuf2, settings, rect);
  if (outcome == Outcome::kSent && frame.length > 0) mH264FrameLost = false;
  return outcome;
}

TMFbSender::Outcome TMFbSender::sendFrom(const Pixels& pixels, TMFbBuffer& output,
                                         const TMEncoding::Update& settings, const RectInfo& rect) {
  const size_t headerBytes = settings.headerBytes();
  const size_t keepBytes = pixels.buffer == &output ? pixels.offset + pixels.length : 0;
  uint8_t* message = output.front(headerBytes, keepBytes);
  const TMEncoding::Source source{pixels.data(), pixels.length, pixels.info};
  return deliver(settings, source, message, headerBytes + output.capacity(), rect);
}

TMFbSender::Outcome TMFbSender::deliver(const TMEncoding::Update& settings,
                                        const TMEncoding::Source& source, uint8_t* message,
                                        size_t capacity, const RectInfo& rect) {
  ByteWriter writer(message, capacity);
  const bool encoded = mEncoding.encode(settings, source, writer, rect);
  QeldisplayUpdate fbUpdate{message, static_cast<uint32_t>(writer.size())};
  if (encoded && mNotifier.notifyListeners(RFB_FRAME_BUFFER_UPDATE, &fbUpdate) == QEL_SUCCESS) {
    return fbUpdate.sent ? Outcome::kSent : Outcome::kPollLater;
  }
  if (settings.isH264()) {
    QEL_ERROR(
        "TMFbUpdateHandler::sendRfbH264Update cant notify listeners of event "
        "RFB_FRAME_BUFFER_UPDATE");
  } else {
    QEL_ERROR(
        "TMFbUpdateHandler::sendRfbFbUpdate cant notify listeners of event "
        "RFB_FRAME_BUFFER_UPDATE");
  }
  return Outcome::kDropped;
}
