// The steps that every frame passes, each against a memcmp or memcpy of the same frame.

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Ratio.h"
#include "TMEncSRLE.h"
#include "TMFbHistory.h"
#include "TMPixelConversion.h"

namespace bench {
namespace {

constexpr PixelFormat kXrgb8888{32, 24, 0, 1, 255, 255, 255, 16, 8, 0};
constexpr PixelFormat kXbgr8888{32, 24, 0, 1, 255, 255, 255, 0, 8, 16};
constexpr PixelFormat kRgb565{16, 16, 0, 1, 31, 63, 31, 11, 5, 0};
constexpr PixelFormat kRgb555{16, 15, 0, 1, 31, 31, 31, 10, 5, 0};

using Pixels = std::vector<uint32_t>;

Pixels noise(const RectInfo& size) {
  std::mt19937 random(1);
  Pixels pixels(size.area());
  for (uint32_t& pixel : pixels) pixel = random() & 0xFFFFFF;
  return pixels;
}

// A music player: a cover beside a list whose striped rows each hold a line of text.
Pixels typicalScreen(const RectInfo& size) {
  Pixels pixels = noise(size);
  const int width = size.ui16_width;
  const int rowHeight = size.ui16_height / 6;
  for (int y = 0; y < size.ui16_height; ++y) {
    const uint32_t background = y / rowHeight % 2 ? 0x202020 : 0x303030;
    const bool inTextLine = y % rowHeight * 3 / rowHeight == 1;
    for (int x = 0; x < width; ++x) {
      uint32_t& pixel = pixels[static_cast<size_t>(y) * width + x];
      const bool inCover = x < width / 4 && y < width / 4;
      const bool inText = inTextLine && x > width / 3 && x < width * 3 / 4;
      if (!inCover) pixel = inText && pixel % 4 == 0 ? 0xF0F0F0 : background;
    }
  }
  return pixels;
}

// A frame, and room for whatever a step makes of it.
struct Workspace {
  Workspace(const RectInfo& size, Pixels content)
      : pixels(std::move(content)), output(TMEncSRLE::maxBytes(size)) {}

  const uint8_t* frame() const { return reinterpret_cast<const uint8_t*>(pixels.data()); }
  size_t frameBytes() const { return pixels.size() * sizeof(uint32_t); }
  void copyFrame() { std::memcpy(output.data(), frame(), frameBytes()); }

  const Pixels pixels;
  std::vector<uint8_t> output;
};

Contest unchangedFrame(const RectInfo& size) {
  const auto space = std::make_shared<Workspace>(size, noise(size));
  const auto history = std::make_shared<TMFbHistory>();
  TMFbBuffer sent;
  require(history->reset(size, sizeof(uint32_t)) &&
              sent.resize(space->frameBytes(), TMFbBuffer::Fill::kNothing),
          "memory for the frames");
  std::memcpy(sent.data(), space->frame(), space->frameBytes());
  history->remember(sent, size);
  return {[=] { require(history->getIncrFbUpdate(space->frame(), size).empty(), "no change"); },
          [=] {
            require(std::memcmp(space->frame(), history->frame(), space->frameBytes()) == 0,
                    "equal frames");
          }};
}

Contest conversion(const RectInfo& size, const PixelFormat& server, const PixelFormat& client) {
  const auto space = std::make_shared<Workspace>(size, noise(size));
  const auto converter = std::make_shared<TMPixelConversion>(server);
  converter->setClientPixelFormat(client);
  return {[=] {
            size_t length = 0;
            require(converter->convert(space->frame(), space->frameBytes(), space->output.data(),
                                       &length),
                    "conversion");
          },
          [=] { space->copyFrame(); }};
}

Contest srle(const RectInfo& size, Pixels pixels) {
  const auto space = std::make_shared<Workspace>(size, std::move(pixels));
  return {[=] {
            ByteWriter writer(space->output.data(), space->output.size());
            require(
                TMEncSRLE().encode({space->frame(), space->frameBytes()}, writer, size, kXrgb8888),
                "SRLE");
          },
          [=] { space->copyFrame(); }};
}

}  // namespace

void addFigures() {
  for (const RectInfo size : {RectInfo{0, 0, 800, 450}, RectInfo{0, 0, 1920, 1080}}) {
    const std::string at =
        std::to_string(size.ui16_width) + "x" + std::to_string(size.ui16_height) + " ";
    addRatio(at + "unchanged frame : memcmp", 1.5, [=] { return unchangedFrame(size); });
    addRatio(at + "XRGB to RGB565 : memcpy", 5,
             [=] { return conversion(size, kXrgb8888, kRgb565); });
    addRatio(at + "XBGR to RGB565 : memcpy", 5,
             [=] { return conversion(size, kXbgr8888, kRgb565); });
    addRatio(at + "XRGB to RGB555, by the tables : memcpy", std::nullopt,
             [=] { return conversion(size, kXrgb8888, kRgb555); });
    addRatio(at + "SRLE of a typical screen : memcpy", std::nullopt,
             [=] { return srle(size, typicalScreen(size)); });
    addRatio(at + "SRLE of noise : memcpy", std::nullopt, [=] { return srle(size, noise(size)); });
  }
}

}  // namespace bench
