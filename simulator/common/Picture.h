#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

namespace sim {

struct Size {
  int width = 0;
  int height = 0;

  size_t area() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
  bool operator==(const Size& other) const {
    return width == other.width && height == other.height;
  }
  bool operator!=(const Size& other) const { return !(*this == other); }
};

inline std::ostream& operator<<(std::ostream& out, const Size& size) {
  return out << size.width << " x " << size.height;
}

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const Rect& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Rect& rect) {
  return out << Size{rect.width, rect.height} << " at " << rect.x << ", " << rect.y;
}

// Rows of 0xRRGGBB pixels.
class Picture {
 public:
  Picture() = default;
  explicit Picture(Size size, uint32_t colour = 0) : mSize(size), mPixels(size.area(), colour) {}

  Size size() const { return mSize; }
  const std::vector<uint32_t>& pixels() const { return mPixels; }

  uint32_t& at(int x, int y) { return mPixels[indexOf(x, y)]; }
  uint32_t at(int x, int y) const { return mPixels[indexOf(x, y)]; }

  void fill(uint32_t colour) { std::fill(mPixels.begin(), mPixels.end(), colour); }

  // Clips to the picture.
  void fill(const Rect& rect, uint32_t colour) {
    const int right = std::min(rect.x + rect.width, mSize.width);
    const int bottom = std::min(rect.y + rect.height, mSize.height);
    for (int y = std::max(rect.y, 0); y < bottom; ++y) {
      for (int x = std::max(rect.x, 0); x < right; ++x) at(x, y) = colour;
    }
  }

  bool operator==(const Picture& other) const {
    return mSize == other.mSize && mPixels == other.mPixels;
  }
  bool operator!=(const Picture& other) const { return !(*this == other); }

 private:
  size_t indexOf(int x, int y) const { return static_cast<size_t>(y) * mSize.width + x; }

  Size mSize;
  std::vector<uint32_t> mPixels;
};

inline std::ostream& operator<<(std::ostream& out, const Picture& picture) {
  return out << "a picture of " << picture.size();
}

// Every pixel tells its place, so that a frame read with another row width shows.
inline void paintPlaces(Picture& picture) {
  for (int y = 0; y < picture.size().height; ++y) {
    for (int x = 0; x < picture.size().width; ++x) {
      picture.at(x, y) = static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y);
    }
  }
}

}  // namespace sim
