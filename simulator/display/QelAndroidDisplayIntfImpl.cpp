/*
 * Connects the library's display interface to the one simulated Screen. Display objects share that
 * screen's picture, scaling and H.264 queue, and calls for frames or a new size are passed
 * straight on to it. An object's own state is a QelDisplayConfig, filled from the panel's settings
 * in the constructor. Many calls also leave a trace in Screen::activity, which records what the
 * library has done.
 */
#include "QelAndroidDisplayIntfImpl.h"

#include <new>

#include "QelDeviceEvtListener.h"
#include "Screen.h"

using sim::Screen;

namespace {

Screen& screen() { return Screen::instance(); }

// The zeroed config leaves the lowest channel's shift at 0, so just the two higher shifts are set.
// kRgb16 gives red 11, green 5 and blue 0; kBgr16 swaps red and blue.
QelDisplayConfig configFor(const Screen::Settings& settings) {
  QelDisplayConfig config{};
  config.ui32_orientation = QEL_FB_ORIENTATION_PORTRAIT;
  config.ui8_trueColour = 1;
  config.ui16_width = config.ui16_nativeWidth = static_cast<uint16_t>(settings.panel.width);
  config.ui16_height = config.ui16_nativeHeight = static_cast<uint16_t>(settings.panel.height);
  if (settings.format == Screen::Format::kRgb16 || settings.format == Screen::Format::kBgr16) {
    config.ui8_bitsPerPixel = config.ui8_depth = 16;
    config.ui16_redMax = config.ui16_blueMax = 31;
    config.ui16_greenMax = 63;
    config.ui8_greenShift = 5;
    (settings.format == Screen::Format::kRgb16 ? config.ui8_redShift : config.ui8_blueShift) = 11;
  } else {
    config.ui8_bitsPerPixel = 32;
    config.ui8_depth = 24;
    config.ui16_redMax = config.ui16_greenMax = config.ui16_blueMax = 255;
    config.ui8_greenShift = 8;
    (settings.format == Screen::Format::kXrgb32 ? config.ui8_redShift : config.ui8_blueShift) = 16;
  }
  return config;
}

}  // namespace

QelAndroidDisplayIntfImpl::QelAndroidDisplayIntfImpl() {
  const Screen::Settings settings = screen().settings();
  static_assert(sizeof(QelDisplayConfig) <= sizeof mPrivate);
  new (mPrivate) QelDisplayConfig(configFor(settings));
  // Undoes the scaling that an earlier display object may have left in the shared screen.
  screen().scaleTo(settings.panel);
  screen().activity.update([](Screen::Activity& activity) { ++activity.displayObjects; });
}

QelAndroidDisplayIntfImpl::~QelAndroidDisplayIntfImpl() {
  screen().activity.update([](Screen::Activity& activity) { --activity.displayObjects; });
}

QelDisplayConfig* QelAndroidDisplayIntfImpl::getDisplayConfig() {
  // mPrivate is raw storage for an object made by placement new, so std::launder is needed to
  // reach that object through the storage's address.
  return std::launder(reinterpret_cast<QelDisplayConfig*>(mPrivate));
}

void QelAndroidDisplayIntfImpl::reset() {
  screen().activity.update([](Screen::Activity& activity) { ++activity.resets; });
}

void* QelAndroidDisplayIntfImpl::getDisplayBufferQueue() { return &screen(); }

int QelAndroidDisplayIntfImpl::setDisplaySurface(void* surface) {
  screen().activity.update([&](Screen::Activity& activity) { activity.surface = surface; });
  return Screen::kSurfaceAccepted;
}

// There is no video encoder to tune: H.264 frames are handed out as they were given.
void QelAndroidDisplayIntfImpl::setEncodingProperties(uint32_t, uint32_t, uint32_t, uint32_t) {}

void QelAndroidDisplayIntfImpl::getDisplayBuffer(uint8_t* buf, int& len) {
  len = screen().copyFrame(buf);
  screen().activity.update([](Screen::Activity& activity) { ++activity.framesServed; });
}

int QelAndroidDisplayIntfImpl::fillBuffer(uint8_t* buf, int& info, int mode) {
  // An empty queue gives length 0 and leaves info as it was; the poll is counted all the same.
  const int length = screen().takeH264(buf, info);
  screen().activity.update([&](Screen::Activity& activity) {
    ++activity.h264Polls;
    activity.lastFillMode = mode;
  });
  return length;
}

void QelAndroidDisplayIntfImpl::setEncoding(int h264) {
  screen().activity.update([&](Screen::Activity& activity) { activity.h264 = h264 == 1; });
}

// The stored config keeps its size; the new one shows in the length of later frames.
void QelAndroidDisplayIntfImpl::setScaledDimension(uint16_t width, uint16_t height) {
  screen().scaleTo({width, height});
}
