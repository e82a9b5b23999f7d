#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// A rectangle of the framebuffer, in pixels. Its far edges are exclusive.
struct RectInfo {
  uint16_t ui16_xPos;
  uint16_t ui16_yPos;
  uint16_t ui16_width;
  uint16_t ui16_height;

  // Empty where the edges cross, and cut where a side would not fit its field.
  static constexpr RectInfo between(int left, int top, int right, int bottom) {
    constexpr auto field = [](int n) {
      return static_cast<uint16_t>(std::clamp(n, 0, UINT16_MAX));
    };
    return {field(left), field(top), field(right - left), field(bottom - top)};
  }

  constexpr int left() const { return ui16_xPos; }
  constexpr int top() const { return ui16_yPos; }
  constexpr int right() const { return ui16_xPos + ui16_width; }
  constexpr int bottom() const { return ui16_yPos + ui16_height; }
  constexpr size_t area() const { return size_t{ui16_width} * ui16_height; }
  constexpr bool empty() const { return area() == 0; }
};

constexpr bool operator==(const RectInfo& a, const RectInfo& b) {
  return a.left() == b.left() && a.top() == b.top() && a.right() == b.right() &&
         a.bottom() == b.bottom();
}

constexpr bool operator!=(const RectInfo& a, const RectInfo& b) { return !(a == b); }

constexpr RectInfo intersection(const RectInfo& a, const RectInfo& b) {
  return RectInfo::between(std::max(a.left(), b.left()), std::max(a.top(), b.top()),
                           std::min(a.right(), b.right()), std::min(a.bottom(), b.bottom()));
}

// An empty rectangle adds nothing, wherever it lies.
constexpr RectInfo boundingBox(const RectInfo& a, const RectInfo& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return RectInfo::between(std::min(a.left(), b.left()), std::min(a.top(), b.top()),
                           std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()));
}
