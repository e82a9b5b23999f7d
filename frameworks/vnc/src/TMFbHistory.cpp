#include "TMFbHistory.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr uint8_t kUnsent = 0;
constexpr uint8_t kSent = 1;

// The bytes that two runs have in common at their start, and at their end. memcmp() is far faster
// than a search, and most runs are equal.
size_t commonPrefix(const uint8_t* a, const uint8_t* b, size_t length) {
  if (std::memcmp(a, b, length) == 0) return length;
  return static_cast<size_t>(std::mismatch(a, a + length, b).first - a);
}

size_t commonSuffix(const uint8_t* a, const uint8_t* b, size_t length) {
  if (std::memcmp(a, b, length) == 0) return length;
  const std::reverse_iterator last(a + length);
  const auto differing =
      std::mismatch(last, std::reverse_iterator(a), std::reverse_iterator(b + length)).first;
  return static_cast<size_t>(differing - last);
}

}  // namespace

bool TMFbHistory::reset(const RectInfo& display, size_t bytesPerPixel) {
  release();
  if (!mFrameBuf.resize(display.area() * bytesPerPixel, TMFbBuffer::Fill::kZeros) ||
      !mPixelStates.resize(display.area(), TMFbBuffer::Fill::kNothing)) {
    return false;
  }
  mDisplay = display;
  mBytesPerPixel = bytesPerPixel;
  forget(display);
  return true;
}

RectInfo TMFbHistory::getIncrFbUpdate(const uint8_t* frame, const RectInfo& request) const {
  const RectInfo box = boundingBox(unsentIn(request), changedIn(frame, request));
  if (box.empty()) QEL_INFO("getIncrFbUpdate: No Update found");
  return box;
}

RectInfo TMFbHistory::unsentIn(const RectInfo& request) const {
  const RectInfo area = intersection(request, mUnsentBounds);
  RectInfo box{};
  if (area.empty()) return box;
  for (int y = area.top(); y < area.bottom(); ++y) {
    const uint8_t* row = mPixelStates.data() + indexOf(0, y);
    const auto* first =
        static_cast<const uint8_t*>(std::memchr(row + area.left(), kUnsent, area.ui16_width));
    if (!first) continue;
    const auto* last =
        static_cast<const uint8_t*>(memrchr(row + area.left(), kUnsent, area.ui16_width));
    box = boundingBox(box, RectInfo::between(static_cast<int>(first - row), y,
                                             static_cast<int>(last - row) + 1, y + 1));
  }
  return box;
}

RectInfo TMFbHistory::changedIn(const uint8_t* frame, const RectInfo& request) const {
  const size_t rowBytes = request.ui16_width * mBytesPerPixel;
  const auto offsetOf = [&](int y) { return indexOf(request.left(), y) * mBytesPerPixel; };
  const auto isUnchanged = [&](int y) {
    return std::memcmp(frame + offsetOf(y), mFrameBuf.data() + offsetOf(y), rowBytes) == 0;
  };

  int top = request.top();
  int bottom = request.bottom();
  while (top < bottom && isUnchanged(top)) ++top;
  if (top == bottom) return {};
  while (isUnchanged(bottom - 1)) --bottom;

  // In each row only the margins, where no row before it has changed, are left to compare.
  size_t leftMargin = rowBytes;
  size_t rightMargin = rowBytes;
  for (int y = top; y < bottom; ++y) {
    const uint8_t* now = frame + offsetOf(y);
    const uint8_t* before = mFrameBuf.data() + offsetOf(y);
    leftMargin = commonPrefix(now, before, leftMargin);
    const size_t rightStart = rowBytes - rightMargin;
    rightMargin = commonSuffix(now + rightStart, before + rightStart, rightMargin);
  }
  return RectInfo::between(request.left() + static_cast<int>(leftMargin / mBytesPerPixel), top,
                           request.right() - static_cast<int>(rightMargin / mBytesPerPixel),
                           bottom);
}

TMFbBuffer& TMFbHistory::remember(TMFbBuffer& frame, const RectInfo& rect) {
  const RectInfo newlySent = intersection(rect, mUnsentBounds);
  mark(newlySent, kSent);
  if (newlySent == mUnsentBounds) mUnsentBounds = {};

  if (rect == mDisplay) {
    std::swap(mFrameBuf, frame);
    return mFrameBuf;
  }
  if (rect.empty()) return frame;
  for (int y = rect.top(); y < rect.bottom(); ++y) {
    const size_t offset = indexOf(rect.left(), y) * mBytesPerPixel;
    std::memcpy(mFrameBuf.data() + offset, frame.data() + offset, rect.ui16_width * mBytesPerPixel);
  }
  getDstRectFb(mFrameBuf.data(), rect, frame.data());
  return frame;
}

void TMFbHistory::forget(const RectInfo& rect) {
  mark(rect, kUnsent);
  mUnsentBounds = boundingBox(mUnsentBounds, rect);
}

void TMFbHistory::getDstRectFb(const uint8_t* frame, const RectInfo& rect, uint8_t* packed) const {
  const size_t rowBytes = rect.ui16_width * mBytesPerPixel;
  const auto rowAt = [&](int y) { return frame + indexOf(rect.left(), y) * mBytesPerPixel; };
  if (rect.ui16_width == mDisplay.ui16_width) {
    const size_t bytes = rowBytes * rect.ui16_height;
    QEL_INFO("getDstRectFb: performing direct memcpy: %d", static_cast<int>(bytes));
    std::memcpy(packed, rowAt(rect.top()), bytes);
    return;
  }
  QEL_INFO("getDstRectFb: Updating rectangle based on intersection region");
  for (int y = rect.top(); y < rect.bottom(); ++y, packed += rowBytes) {
    std::memcpy(packed, rowAt(y), rowBytes);
  }
}

void TMFbHistory::mark(const RectInfo& rect, uint8_t state) {
  if (rect.empty()) return;
  for (int y = rect.top(); y < rect.bottom(); ++y) {
    std::memset(mPixelStates.data() + indexOf(rect.left(), y), state, rect.ui16_width);
  }
}
