#include "QelDisplayInterface.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#include "EventData.h"
#include "Logging.h"
#include "QelDeviceMngr.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr int kH264 = 1;
constexpr unsigned kRatioLong = 16;
constexpr unsigned kRatioShort = 9;

struct LandscapeSize {
  unsigned width;
  unsigned height;
};

// A head unit smaller than one step still gets that step: a frame with no area would never be sent.
LandscapeSize largestSixteenByNine(LandscapeSize room) {
  const unsigned steps = std::max(1U, std::min(room.width / kRatioLong, room.height / kRatioShort));
  return {steps * kRatioLong, steps * kRatioShort};
}

// The video encoder takes any ratio, but only even sides.
LandscapeSize largestEvenLike(LandscapeSize panel, LandscapeSize room) {
  const float ratio = static_cast<float>(panel.height) / static_cast<float>(panel.width);
  const auto heightAtFullWidth = static_cast<unsigned>(ratio * static_cast<float>(room.width));
  LandscapeSize size{room.width, heightAtFullWidth};
  if (room.height <= heightAtFullWidth) {
    size = {static_cast<unsigned>(static_cast<float>(room.height) / ratio), room.height};
  }
  constexpr unsigned kLeastEvenSide = 2;
  return {std::max(kLeastEvenSide, size.width & ~1U), std::max(kLeastEvenSide, size.height & ~1U)};
}

std::unique_ptr<QelAndroidDisplayIntfImpl> createDisplayObject() {
  auto* object = new QelAndroidDisplayIntfImpl;
  // Hides the object's type from the optimiser, which would otherwise call its virtual functions
  // by name and so import symbols that the display library need not export.
  asm("" : "+r"(object));
  return std::unique_ptr<QelAndroidDisplayIntfImpl>(object);
}

QelDisplayConfig configOf(QelAndroidDisplayIntfImpl& object) {
  const QelDisplayConfig* config = object.getDisplayConfig();
  return config ? *config : QelDisplayConfig{};
}

// A channel of a narrow panel's pixel, and where the host's pixel holds it at 8 bits.
struct StillChannel {
  uint16_t max;
  uint8_t shift;
  unsigned hostShift;
};
using StillChannels = std::array<StillChannel, 3>;
constexpr unsigned kLevelBits = 8;
constexpr uint32_t kLevelMask = 0xFF;

// For a narrow panel the host draws each channel at 8 bits, in the panel's order from the highest
// bits down: 0x00RRGGBB for RGB565.
StillChannels stillChannelsOf(const QelDisplayConfig& frame) {
  StillChannels channels{{{frame.ui16_redMax, frame.ui8_redShift, 0},
                          {frame.ui16_greenMax, frame.ui8_greenShift, 0},
                          {frame.ui16_blueMax, frame.ui8_blueShift, 0}}};
  for (StillChannel& channel : channels) {
    const auto below = std::count_if(channels.begin(), channels.end(), [&](const auto& other) {
      return other.shift < channel.shift;
    });
    channel.hostShift = kLevelBits * static_cast<unsigned>(below);
  }
  return channels;
}

// Each level keeps its high bits, as the panel's own do.
uint32_t framePixel(uint32_t hostPixel, const StillChannels& channels) {
  uint32_t pixel = 0;
  for (const StillChannel& channel : channels) {
    const uint32_t level = hostPixel >> channel.hostShift & kLevelMask;
    pixel |= (level * (channel.max + 1U)) >> kLevelBits << channel.shift;
  }
  return pixel;
}

// In place, since the frame's pixel is shorter than the host's.
void convertStillTo16Bits(uint8_t* image, size_t pixels, const QelDisplayConfig& frame) {
  const StillChannels channels = stillChannelsOf(frame);
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t hostPixel;
    std::memcpy(&hostPixel, image + i * QelDisplayInterface::kStillBytesPerPixel, sizeof hostPixel);
    const auto pixel = static_cast<uint16_t>(framePixel(hostPixel, channels));
    std::memcpy(image + i * sizeof pixel, &pixel, sizeof pixel);
  }
}

// The host draws the image upright in the frame's own shape, which turns with the phone. A panel
// of 4 bytes a pixel takes it as drawn, in its own format; a narrower one gets it converted. Null
// when memory is short or the format is not known.
std::unique_ptr<uint8_t[]> fetchStill(QelScreenE screen, const QelDisplayConfig& frame) {
  const size_t pixels = size_t{frame.ui16_width} * frame.ui16_height;
  // Zeroed: whatever the host leaves unwritten goes to the head unit.
  std::unique_ptr<uint8_t[]> image(
      new (std::nothrow) uint8_t[QelDisplayInterface::kStillBytesPerPixel * pixels]());
  if (!image) {
    QEL_ERROR("QelDisplayInterface: no memory for screen image %d", screen);
    return nullptr;
  }
  if (QelDeviceMngr* device = QelDeviceMngr::getInstance()) {
    device->getFramebufferOf(screen, frame.ui16_height, frame.ui16_width, image.get());
  }
  switch (frame.ui8_bitsPerPixel) {
    case 32:
      return image;
    case 16:
      convertStillTo16Bits(image.get(), pixels, frame);
      return image;
    default:
      QEL_ERROR("QelDisplayInterface: no screen image for %d bits per pixel",
                frame.ui8_bitsPerPixel);
      return nullptr;
  }
}

void logConfig(const QelDisplayConfig& config) {
  QEL_INFO("oreintation :%d", config.ui32_orientation);
  QEL_INFO("bits per pixel:%d", config.ui8_bitsPerPixel);
  QEL_INFO("depth:%d", config.ui8_depth);
  QEL_INFO("big endian:%d", config.ui8_bigEndian);
  QEL_INFO("true color:%d", config.ui8_trueColour);
  QEL_INFO("redMax:%d", config.ui16_redMax);
  QEL_INFO("redShift:%d", config.ui8_redShift);
  QEL_INFO("greenMax:%d", config.ui16_greenMax);
  QEL_INFO("greenShift:%d", config.ui8_greenShift);
  QEL_INFO("blueMax:%d", config.ui16_blueMax);
  QEL_INFO("blueShift:%d", config.ui8_blueShift);
  QEL_INFO("width:%d", config.ui16_width);
  QEL_INFO("height:%d", config.ui16_height);
}

}  // namespace

void QelDisplayInterface::Counting::acquiring(int count) {
  QEL_INFO("QelDisplayInterface::createInstance() i32_refCnt = %d ", count);
}

void QelDisplayInterface::Counting::releasing(int count) {
  QEL_INFO("QelDisplayInterface::releaseInstance() i32_refCnt = %d ", count);
}

void QelDisplayInterface::Counting::destroy(QelDisplayInterface* instance) {
  QEL_INFO("QelDisplayInterface::releaseInstance() delete interface");
  delete instance;
}

QelDisplayInterface* QelDisplayInterface::createInstance() { return Instance::acquire(); }

void QelDisplayInterface::releaseInstance() { Instance::release(); }

QelDisplayInterface::QelDisplayInterface()
    : m_pDisplayImpl(createDisplayObject()),
      mInitialConfig(configOf(*m_pDisplayImpl)),
      mDeviceConfig(mInitialConfig) {
  getNativeDimension(mDeviceConfig.ui16_width, mDeviceConfig.ui16_height);
  mDisplayConfig = mDeviceConfig;
  logConfig(mDeviceConfig);
}

QelDisplayInterface::~QelDisplayInterface() {
  QEL_INFO("QelDisplayInterface::~QelDisplayInterface delete virt display interface");
}

int QelDisplayInterface::getDisplayConfig(QelDisplayConfig& out) const {
  ScopedLock lock(mConfigMutex);
  out = mDisplayConfig;
  QEL_INFO("getDisplayConfig mDisplayConfig.ui16_width:%d ui16_height:%d", out.ui16_width,
           out.ui16_height);
  return QEL_SUCCESS;
}

uint32_t QelDisplayInterface::getDisplayOrientation() const {
  ScopedLock lock(mConfigMutex);
  return mDisplayConfig.ui32_orientation;
}

void QelDisplayInterface::getNativeDimension(uint16_t& w, uint16_t& h) const {
  w = h = 0;
  if (QelDeviceMngr* device = QelDeviceMngr::getInstance()) device->getNativeDimension(w, h);
  if (w == 0 || h == 0) {
    w = mInitialConfig.ui16_width;
    h = mInitialConfig.ui16_height;
  }
  QEL_INFO("getNativeDimension %d \t %d", w, h);
}

void QelDisplayInterface::getDisplayDimension(uint16_t& w, uint16_t& h) const {
  ScopedLock lock(mConfigMutex);
  w = mDeviceConfig.ui16_width;
  h = mDeviceConfig.ui16_height;
}

void QelDisplayInterface::setScaledDimension(uint16_t w, uint16_t h) {
  QEL_INFO("setScaledDimension width = %d", w);
  QEL_INFO("setScaledDimension height = %d", h);
  ScopedLock lock(mDisplayMutex, mTurnstile);
  preserveAspectRatio(w, h);
  QEL_INFO("setScaledDimension mAspectWidth = %d", mAspectWidth);
  QEL_INFO("setScaledDimension mAspectHeight = %d", mAspectHeight);
  m_pDisplayImpl->setScaledDimension(mAspectHeight, mAspectWidth);

  ScopedLock configLock(mConfigMutex);
  if (mDeviceConfig.ui16_width != mAspectHeight || mDeviceConfig.ui16_height != mAspectWidth) {
    dropStills();
  }
  mDeviceConfig.ui16_width = mAspectHeight;
  mDeviceConfig.ui16_height = mAspectWidth;
  orientDisplayConfig();
  QEL_INFO("setScaledDimension mDisplayConfig.ui16_width = %d", mDisplayConfig.ui16_width);
  QEL_INFO("setScaledDimension mDisplayConfig.ui16_heigh = %d", mDisplayConfig.ui16_height);
  QEL_INFO("setScaledDimension mDeviceConfig.ui16_width = %d", mDeviceConfig.ui16_width);
  QEL_INFO("setScaledDimension mDeviceConfig.ui16_height = %d", mDeviceConfig.ui16_height);
}

void QelDisplayInterface::preserveAspectRatio(uint16_t w, uint16_t h) {
  // The panel's size stands unless a smaller one is found below.
  getNativeDimension(mAspectHeight, mAspectWidth);
  const LandscapeSize panel{mAspectWidth, mAspectHeight};
  if (panel.width % kRatioLong != 0 || panel.height % kRatioShort != 0) {
    QEL_ERROR("server native display doesn't have 16:9 aspect ratio, display might be wrong");
  }
  if (w == 0 || h == 0 || panel.width == 0 || panel.height == 0) {
    QEL_ERROR("client display config dimension are unknown. we should not scale");
    return;
  }

  const LandscapeSize size =
      mEncoding == kH264 ? largestEvenLike(panel, {w, h}) : largestSixteenByNine({w, h});
  QEL_DEBUG("aspectwidth : %d\taspectHeight : %d", size.width, size.height);
  if (size.width > panel.width || size.height > panel.height) {
    QEL_INFO("client  display config dimension  larger/equal to  server native  dimensions");
    return;
  }
  mAspectWidth = static_cast<uint16_t>(size.width);
  mAspectHeight = static_cast<uint16_t>(size.height);
}

void QelDisplayInterface::orientDisplayConfig() {
  if (mDisplayConfig.ui32_orientation == QEL_FB_ORIENTATION_PORTRAIT) {
    mDisplayConfig.ui16_width = mDeviceConfig.ui16_width;
    mDisplayConfig.ui16_height = mDeviceConfig.ui16_height;
  } else if (mDisplayConfig.ui32_orientation == QEL_FB_ORIENTATION_LANDSCAPE) {
    mDisplayConfig.ui16_width = mDeviceConfig.ui16_height;
    mDisplayConfig.ui16_height = mDeviceConfig.ui16_width;
  }
}

void QelDisplayInterface::setEncoding(int h264) {
  ScopedLock lock(mDisplayMutex, mTurnstile);
  mEncoding = h264;
  m_pDisplayImpl->setEncoding(h264);
}

void QelDisplayInterface::getDisplayBuffer(uint8_t* buf, int& len) {
  QEL_TRACE();
  len = 0;
  if (!buf) {
    QEL_ERROR("Invalid Input arguments");
    return;
  }
  QEL_INFO("QelDisplayInterface:getDisplayBuffer calling lockMutex ");
  ScopedLock lock(mDisplayMutex, mTurnstile);
  copyFrame(buf, SIZE_MAX, len);
}

QelDisplayInterface::FrameInfo QelDisplayInterface::fetchFrame(uint8_t* buf, size_t capacity) {
  ScopedLock lock(mDisplayMutex, mTurnstile);
  QelDisplayConfig config;
  getDisplayConfig(config);
  const size_t pixelBytes = config.ui8_bitsPerPixel / 8;
  int len = 0;
  if (pixelBytes * config.ui16_width * config.ui16_height <= capacity) {
    copyFrame(buf, capacity, len);
  }
  return {config.ui16_width, config.ui16_height,
          mLockedDisplay || mInstallingDisplay != QEL_INSTALLING_NONE};
}

void QelDisplayInterface::copyFrame(uint8_t* buf, size_t capacity, int& len) {
  QEL_INFO("QelDisplayInterface::getDisplayBuffer - Enter");
  if (mInstallingDisplay != QEL_INSTALLING_NONE) {
    QEL_INFO("QelDisplayInterface::getDisplayBuffer - Installing display %d", mInstallingDisplay);
    if (mInstallingDisplay == QEL_INSTALLING_ACTIVE) {
      len = copyStill(QEL_SCREEN_INSTALLING, m_pInstallingImage, buf, capacity);
    } else if (mInstallingDisplay == QEL_INSTALLING_SETUP_WIZARD) {
      if (!m_pSetupWizardImage) m_pInstallingImage.reset();
      len = copyStill(QEL_SCREEN_SETUP_WIZARD, m_pSetupWizardImage, buf, capacity);
    } else {
      QEL_ERROR("error! the screen value is not valid!");
    }
  } else if (mLockedDisplay) {
    QEL_INFO("QelDisplayInterface::getDisplayBuffer - locked display");
    len = copyStill(QEL_SCREEN_LOCKED, m_pLockedImage, buf, capacity);
  } else {
    m_pDisplayImpl->getDisplayBuffer(buf, len);
  }
  QEL_INFO("QelDisplayInterface::getDisplayBuffer - Exit");
}

int QelDisplayInterface::copyStill(QelScreenE screen, Image& cache, uint8_t* buf, size_t capacity) {
  QelDisplayConfig frame;
  getDisplayConfig(frame);
  const size_t frameBytes =
      size_t{frame.ui8_bitsPerPixel} / 8 * frame.ui16_width * frame.ui16_height;
  const size_t bytes = std::min(frameBytes, capacity);
  if (!cache && bytes > 0) cache = fetchStill(screen, frame);
  if (cache) {
    std::copy_n(cache.get(), bytes, buf);
  } else {
    // Black, since the buffer may still hold the screen that the image is there to hide.
    std::fill_n(buf, bytes, 0);
  }
  return static_cast<int>(bytes);
}

// They were drawn for a frame of another shape.
void QelDisplayInterface::dropStills() {
  m_pLockedImage.reset();
  m_pInstallingImage.reset();
  m_pSetupWizardImage.reset();
}

void QelDisplayInterface::setInstallingDisplay(int mode) {
  QEL_INFO("setInstallingDisplay %d", mode);
  ScopedLock lock(mDisplayMutex, mTurnstile);
  mInstallingDisplay = mode;
  if (mode == QEL_INSTALLING_NONE) m_pInstallingImage.reset();
}

void QelDisplayInterface::setLockedDisplay(bool locked) {
  QEL_INFO("SETLOCKEDDISPLAY");
  ScopedLock lock(mDisplayMutex, mTurnstile);
  mLockedDisplay = locked;
  if (!locked) m_pLockedImage.reset();
}

int QelDisplayInterface::fillBuffer(uint8_t* buf, int& info, int mode) {
  return m_pDisplayImpl->fillBuffer(buf, info, mode);
}

void QelDisplayInterface::resetDisplay() { m_pDisplayImpl->reset(); }

void* QelDisplayInterface::getDisplayBufferQueue() {
  return m_pDisplayImpl->getDisplayBufferQueue();
}

int QelDisplayInterface::setDisplaySurface(void* surface) {
  return m_pDisplayImpl->setDisplaySurface(surface);
}

void QelDisplayInterface::setEncodingProperties(unsigned a, unsigned b, unsigned c, unsigned d) {
  m_pDisplayImpl->setEncodingProperties(a, b, c, d);
}

void QelDisplayInterface::handleEvents(int evt, void* data) {
  if (evt != DEVICE_ORIENTATION_CHANGED) {
    QEL_ERROR("unhandled display update event evt value = %d", evt);
    return;
  }
  QEL_INFO("DEVICE_ORIENTATION_CHANGED event in display interface");
  const intptr_t value = fromEventData(data);
  const bool portrait = value == QEL_FB_ORIENTATION_PORTRAIT;
  if (!portrait && value != QEL_FB_ORIENTATION_LANDSCAPE) return;

  QEL_INFO("%s", portrait ? "QEL_ORIENTATION_PORTRAIT" : "ENUM_ORIENTATION_LANDSCAPE");
  auto orientation = static_cast<uint32_t>(value);
  if (!turnTo(orientation)) return;
  QEL_INFO("%s", portrait ? "new ORIENTATION = PORTRAIT" : "new ORIENTATION = LANDSCAPE");
  if (notifyListeners(DEVICE_ORIENTATION_CHANGED, &orientation) != QEL_SUCCESS) {
    QEL_LOG(portrait ? QEL_LOG_ERROR : QEL_LOG_WARN, kLogModule,
            "notify device orientation change failed");
  }
}

// Returns whether the orientation changed.
bool QelDisplayInterface::turnTo(uint32_t orientation) {
  ScopedLock lock(mDisplayMutex, mTurnstile);
  ScopedLock configLock(mConfigMutex);
  if (std::exchange(mDisplayConfig.ui32_orientation, orientation) == orientation) return false;
  orientDisplayConfig();
  dropStills();
  return true;
}
