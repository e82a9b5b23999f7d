#include "Launcher.h"

#include <array>
#include <cmath>
#include <map>
#include <string>

namespace demo {
namespace {

// The layout is drawn on this many units, whatever the screen's size.
constexpr double kWidth = 800;
constexpr double kHeight = 450;
constexpr uint32_t kWhite = 0xFFFFFF;

struct Box {
  double x, y, width, height;
};

// Whether a point belongs to a shape that fills the square from -1 to 1.
using Shape = bool (*)(double x, double y);

bool arrow(double x, double y) { return y > 2.4 * std::abs(x) - 1 && y < 0.5 + 0.6 * std::abs(x); }

bool notes(double x, double y) {
  const auto note = [&](double left) {
    return std::hypot(x - left, y - 0.65) < 0.33 ||
           (x > left + 0.15 && x < left + 0.33 && y < 0.65 && y > -0.9);
  };
  return note(-0.6) || note(0.5) || (x > -0.45 && x < 0.83 && y > -0.9 && y < -0.5);
}

bool handset(double x, double y) {
  const bool body = std::abs(x) < 0.58;
  const bool glass = std::abs(x) < 0.44 && y > -0.8 && y < 0.55;
  return body && !glass && std::hypot(x, y - 0.77) > 0.12;
}

bool waves(double x, double y) {
  const double radius = std::hypot(x, y);
  const bool ring = std::abs(radius - 0.55) < 0.08 || std::abs(radius - 0.9) < 0.08;
  return radius < 0.24 || (ring && std::abs(y) < std::abs(x));
}

constexpr struct Tile {
  const char* name;
  uint32_t colour;
  Shape icon;
} kTiles[] = {
    {"MAPS", 0x2E9E5B, arrow},
    {"MUSIC", 0xE2574C, notes},
    {"PHONE", 0x2F7DE1, handset},
    {"RADIO", 0xE89B1C, waves},
};

// Seven rows of five dots.
const std::map<char, std::array<uint8_t, 7>> kGlyphs = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}},
    {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 25, 25, 21, 19, 19, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
    {'R', {30, 17, 17, 30, 20, 18, 17}}, {'S', {15, 16, 16, 14, 1, 1, 30}},
    {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
};

Box tileBox(int tile) { return {40.0 + 185 * tile, 90, 165, 215}; }

sim::Rect onScreen(const Box& box, sim::Size screen) {
  const auto x = [&](double units) { return static_cast<int>(units * screen.width / kWidth); };
  const auto y = [&](double units) { return static_cast<int>(units * screen.height / kHeight); };
  return {x(box.x), y(box.y), x(box.x + box.width) - x(box.x), y(box.y + box.height) - y(box.y)};
}

class Canvas {
 public:
  Canvas(sim::Picture& picture, bool dimmed) : mPicture(picture), mDimmed(dimmed) {}

  void box(const Box& box, uint32_t colour) {
    mPicture.fill(onScreen(box, mPicture.size()), shade(colour));
  }

  void shape(const Box& box, Shape contains, uint32_t colour) {
    const sim::Rect area = onScreen(box, mPicture.size());
    for (int y = 0; y < area.height; ++y) {
      for (int x = 0; x < area.width; ++x) {
        if (contains((2.0 * x + 1) / area.width - 1, (2.0 * y + 1) / area.height - 1)) {
          mPicture.at(area.x + x, area.y + y) = shade(colour);
        }
      }
    }
  }

  void text(double centre, double top, const std::string& text, uint32_t colour) {
    constexpr double kDot = 3;
    double left = centre - (6 * static_cast<double>(text.size()) - 1) * kDot / 2;
    for (const char letter : text) {
      for (int dot = 0; letter != ' ' && dot < 35; ++dot) {
        const int row = dot / 5, column = dot % 5;
        if (kGlyphs.at(letter)[row] & 16 >> column) {
          box({left + column * kDot, top + row * kDot, kDot, kDot}, colour);
        }
      }
      left += 6 * kDot;
    }
  }

 private:
  uint32_t shade(uint32_t colour) const { return mDimmed ? colour >> 1 & 0x7F7F7F : colour; }

  sim::Picture& mPicture;
  const bool mDimmed;
};

}  // namespace

sim::Rect Launcher::tileArea(int tile, sim::Size screen) { return onScreen(tileBox(tile), screen); }

int Launcher::tileAt(int x, int y, sim::Size screen) {
  for (int tile = 0; tile < static_cast<int>(std::size(kTiles)); ++tile) {
    const sim::Rect area = tileArea(tile, screen);
    if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height) {
      return tile;
    }
  }
  return kNone;
}

void Launcher::paint(sim::Picture& picture) const {
  Canvas canvas(picture, night);
  canvas.box({0, 0, kWidth, kHeight}, 0x1B2330);
  canvas.box({0, 0, kWidth, 55}, 0x10151E);
  canvas.text(75, 17, "HOME", kWhite);
  for (int bar = 1; bar <= 4; ++bar) {
    canvas.box({710.0 + 11 * bar, 39.0 - 6 * bar, 7, 6.0 * bar}, kWhite);
  }

  for (int index = 0; index < static_cast<int>(std::size(kTiles)); ++index) {
    const Tile& tile = kTiles[index];
    const Box box = tileBox(index);
    if (index == opened) {
      canvas.box({box.x - 6, box.y - 6, box.width + 12, box.height + 12}, kWhite);
    }
    canvas.box(box, tile.colour);
    canvas.shape({box.x + 38, box.y + 40, 90, 90}, tile.icon, kWhite);
    canvas.text(box.x + box.width / 2, box.y + 165, tile.name, kWhite);
  }

  canvas.box({40, 340, 720, 75}, opened == kNone ? 0x2A3547 : kTiles[opened].colour);
  canvas.text(kWidth / 2, 367,
              opened == kNone ? "TOUCH AN ICON" : kTiles[opened].name + std::string(" IS OPEN"),
              kWhite);
}

}  // namespace demo
