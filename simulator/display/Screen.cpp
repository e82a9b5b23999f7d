/*
 * Holds the picture that a host paints and turns it into pixel bytes for display objects. Scaling
 * and turning just record the new shape under mMutex; fitPicture() applies it when the picture is
 * next used, and copyFrame() repacks the bytes if mFrameIsStale is set. H.264 frames bypass the
 * picture and leave through a queue in the order they came. With pacing on, both ways out first
 * wait for the next frame time.
 */
#include "Screen.h"

#include <cstring>
#include <thread>

namespace sim {
namespace {

using FramePeriod = std::chrono::duration<int64_t, std::ratio<1, 60>>;

// Picks source pixels by rounding down: from width 4 to 8, x = 5 reads column 5 * 4 / 8 = 2. An
// empty source has no pixel to read, so the new picture is returned as constructed.
Picture stretched(const Picture& source, Size size) {
  Picture result(size);
  const Size from = source.size();
  if (from.area() == 0) return result;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      result.at(x, y) = source.at(x * from.width / size.width, y * from.height / size.height);
    }
  }
  return result;
}

template <class Pixel, class Convert>
void pack(const Picture& picture, std::vector<uint8_t>& frame, Convert convert) {
  frame.resize(picture.pixels().size() * sizeof(Pixel));
  uint8_t* out = frame.data();
  for (const uint32_t rgb : picture.pixels()) {
    const auto pixel = static_cast<Pixel>(convert(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
    std::memcpy(out, &pixel, sizeof pixel);
    out += sizeof pixel;
  }
}

}  // namespace

Screen& Screen::instance() {
  static Screen screen;
  return screen;
}

uint32_t Screen::stillPixelOf(Format format, uint32_t colour) {
  if (format != Format::kXbgr32 && format != Format::kBgr16) return colour;
  return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

void Screen::reset(const Settings& settings) {
  // This zeroes the count of display objects, so one still alive would later take it to -1.
  activity.set({});
  const std::lock_guard lock(mMutex);
  mSettings = settings;
  mPortrait = true;
  mScaled = settings.panel;
  mPainter = nullptr;
  mPicture = {};
  mFrameIsStale = true;
  mH264.clear();
}

Screen::Settings Screen::settings() const {
  const std::lock_guard lock(mMutex);
  return mSettings;
}

void Screen::setPaced(bool paced) {
  const std::lock_guard lock(mMutex);
  mSettings.paced = paced;
}

void Screen::setPortrait(bool portrait) {
  const std::lock_guard lock(mMutex);
  mPortrait = portrait;
}

void Screen::scaleTo(Size size) {
  const std::lock_guard lock(mMutex);
  mScaled = size;
}

void Screen::draw(const Painter& painter) {
  const std::lock_guard lock(mMutex);
  fitPicture();
  // Runs with mMutex held, which is not recursive: a painter must not call a Screen method that
  // locks it.
  painter(mPicture);
  mFrameIsStale = true;
}

void Screen::setPainter(Painter painter) {
  const std::lock_guard lock(mMutex);
  mPainter = std::move(painter);
  // An emptied picture no longer has the wanted size, which makes the next fitPicture() paint
  // afresh.
  mPicture = {};
}

Picture Screen::picture() {
  const std::lock_guard lock(mMutex);
  fitPicture();
  return mPicture;
}

void Screen::pushH264(std::vector<uint8_t> frame, int info) {
  const std::lock_guard lock(mMutex);
  mH264.push_back({std::move(frame), info});
}

int Screen::copyFrame(uint8_t* out) {
  // Comes before the lock, since settings() takes mMutex itself and sleeping under it would hold
  // up painting.
  waitForNextFrame();
  const std::lock_guard lock(mMutex);
  fitPicture();
  if (std::exchange(mFrameIsStale, false)) packFrame();
  std::copy(mFrame.begin(), mFrame.end(), out);
  return static_cast<int>(mFrame.size());
}

int Screen::takeH264(uint8_t* out, int& info) {
  waitForNextFrame();
  const std::lock_guard lock(mMutex);
  if (mH264.empty()) return 0;
  const H264Frame frame = std::move(mH264.front());
  mH264.pop_front();
  std::copy(frame.bytes.begin(), frame.bytes.end(), out);
  info = frame.info;
  return static_cast<int>(frame.bytes.size());
}

void Screen::waitForNextFrame() const {
  if (!settings().paced) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Sleeps to the next multiple of 1/60 s on the steady clock: at 20 ms that is 33.3 ms, a wait of
  // 13.3 ms.
  std::this_thread::sleep_for(std::chrono::ceil<FramePeriod>(now) - now);
}

void Screen::fitPicture() {
  const Size size = mPortrait ? mScaled : Size{mScaled.height, mScaled.width};
  if (mPicture.size() == size) return;
  // Without a painter the current picture is the source, so detail lost in shrinking does not come
  // back in growing.
  mPicture = mPainter ? Picture(size) : stretched(mPicture, size);
  if (mPainter) mPainter(mPicture);
  mFrameIsStale = true;
}

void Screen::packFrame() {
  switch (mSettings.format) {
    case Format::kXrgb32:
      return pack<uint32_t>(mPicture, mFrame,
                            [](auto r, auto g, auto b) { return r << 16 | g << 8 | b; });
    case Format::kXbgr32:
      return pack<uint32_t>(mPicture, mFrame,
                            [](auto r, auto g, auto b) { return b << 16 | g << 8 | r; });
    case Format::kRgb16:
      return pack<uint16_t>(mPicture, mFrame, [](auto r, auto g, auto b) {
        // Keeps the top 5, 6 and 5 bits: 0xFF8040 gives 31, 32 and 8, packed as 0xFC08.
        return r >> 3 << 11 | g >> 2 << 5 | b >> 3;
      });
    case Format::kBgr16:
      return pack<uint16_t>(mPicture, mFrame, [](auto r, auto g, auto b) {
        return b >> 3 << 11 | g >> 2 << 5 | r >> 3;
      });
  }
}

}  // namespace sim
