#pragma once

#include <gtest/gtest.h>

#include <random>

#include "EventData.h"
#include "Formats.h"
#include "Screen.h"
#include "TMFbUpdateHandler.h"
#include "TestPlatform.h"
#include "UpdateDecoder.h"

// An update handler between the simulated screen and the head unit's decoder, wired as a desktop
// wires it. The frame is the panel, in landscape.
class Pipeline {
 public:
  static constexpr sim::Size kSize{64, 36};
  static constexpr sim::Rect kWhole{0, 0, kSize.width, kSize.height};

  explicit Pipeline(const std::vector<int32_t>& encodings = {ENC_TYPE_RAW},
                    sim::Screen::Format format = sim::Screen::Format::kXrgb32,
                    sim::Size size = kSize)
      : panel(format == sim::Screen::Format::kRgb16 ? sim::kRgb565 : sim::kXrgb8888),
        display(openDisplay(format, size)),
        decoder(size),
        mConversion(formatOf(panel)) {
    const auto width = static_cast<uint16_t>(size.width);
    const auto height = static_cast<uint16_t>(size.height);
    encoding.setEncMode(TMEncoding::ENC_MODE_STRICT);
    encoding.setDispRect({0, 0, width, height});
    listEncodings(encoding, encodings);
    setLayout(panel);
    handler.addEventListener(RFB_FRAME_BUFFER_UPDATE, &mConnection);
    handler.setNewFbResoultion(width, height);
    EXPECT_TRUE(handler.start());
  }

  ~Pipeline() {
    handler.stop();
    handler.resetDisplayInterface();
    QelDisplayInterface::releaseInstance();
  }

  static RfbFbUpdateReq recordOf(bool incremental, const sim::Rect& area) {
    return {incremental, static_cast<uint16_t>(area.x), static_cast<uint16_t>(area.y),
            static_cast<uint16_t>(area.width), static_cast<uint16_t>(area.height)};
  }

  void request(bool incremental, const sim::Rect& area = kWhole) {
    RfbFbUpdateReq record = recordOf(incremental, area);
    handler.handleEvents(RFB_FRMBUFF_UPDATE_REQUEST, &record);
  }

  // Waits for the next message and applies it.
  sim::Update next() {
    const std::optional<sim::Bytes> message = messages.next();
    if (!message) sim::fail("no update came");
    return decoder.decode(*message);
  }

  sim::Update full(const sim::Rect& area = kWhole) {
    request(false, area);
    return next();
  }

  sim::Update incremental(const sim::Rect& area = kWhole) {
    request(true, area);
    return next();
  }

  void setLayout(const sim::PixelLayout& layout) {
    encoding.setClientPixelFormat(formatOf(layout));
    decoder.setLayout(layout);
  }

  // What a ClientDisplayConfiguration does. The size is 16:9.
  void rescale(sim::Size size) {
    const auto width = static_cast<uint16_t>(size.width);
    const auto height = static_cast<uint16_t>(size.height);
    display.setScaledDimension(width, height);
    handler.setDispRect();
    handler.setNewFbResoultion(width, height);
  }

  void show(eFbScreen which) { handler.handleEvents(FB_SCREEN_CHANGED, toEventData(which)); }

  void fill(const sim::Rect& area, uint32_t colour) {
    screen.draw([&](sim::Picture& picture) { picture.fill(area, colour); });
  }

  void drawNoise(const sim::Rect& area, std::mt19937& random) {
    screen.draw([&](sim::Picture& picture) {
      for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) picture.at(x, y) = random() & 0xFFFFFF;
      }
    });
  }

  sim::Picture expected() { return sim::seenThrough(screen.picture(), decoder.layout(), panel); }

  // Whether the refresh thread looks at the screen as it is now, from start to end.
  [[nodiscard]] bool polls() {
    const auto count = [](const sim::Screen::Activity& a) { return a.framesServed + a.h264Polls; };
    const int target = screen.activity.read(count) + 3;
    return screen.activity.waitUntil([&](const auto& a) { return count(a) >= target; });
  }

  sim::Screen& screen = sim::Screen::instance();
  TestPlatform platform;
  const sim::PixelLayout panel;
  QelDisplayInterface& display;
  TMEncoding encoding;
  ContextHost host{encoding};
  sim::UpdateDecoder decoder;
  sim::Recorder<sim::Bytes> messages;
  // Runs on the sending thread, before a message is recorded. Set it while nothing is outstanding.
  std::function<void(QeldisplayUpdate&)> onSend = [](QeldisplayUpdate&) {};

 private:
  QelDisplayInterface& openDisplay(sim::Screen::Format format, sim::Size size) {
    screen.reset({{size.height, size.width}, format, false});
    screen.setPortrait(false);
    QelDisplayInterface& opened = *QelDisplayInterface::createInstance();
    opened.handleEvents(DEVICE_ORIENTATION_CHANGED, toEventData(QEL_FB_ORIENTATION_LANDSCAPE));
    return opened;
  }

  FunctionListener mConnection{[this](int, void* data) {
    auto& update = *static_cast<QeldisplayUpdate*>(data);
    onSend(update);
    if (update.sent) messages.add({update.buffer, update.buffer + update.length});
  }};
  TMFbRotation mRotation{{}};
  TMPixelConversion mConversion;

 public:
  TMFbUpdateHandler handler{encoding, mRotation, mConversion, display};
};
