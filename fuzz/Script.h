#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "Wire.h"

// A fuzzer's input, read as a few bytes of settings and then steps. Any bytes are a script: a
// separator begins a step, so that inserting or deleting bytes leaves the other steps as they are.
struct Script {
  static constexpr std::array<uint8_t, 4> kSeparator{'S', 'T', 'E', 'P'};

  struct Step {
    uint8_t action;
    uint8_t value;
    sim::Bytes bytes{};
  };

  // Where the input is too short, the rest is zero.
  std::array<uint8_t, 4> settings{};
  std::vector<Step> steps{};

  static Script parse(const uint8_t* data, size_t size) {
    const uint8_t* const end = data + size;
    const auto next = [&]() -> uint8_t { return data < end ? *data++ : 0; };
    Script script;
    for (uint8_t& setting : script.settings) setting = next();
    while (data < end) {
      Step& step = script.steps.emplace_back(Step{next(), next()});
      const uint8_t* const stop = std::search(data, end, kSeparator.begin(), kSeparator.end());
      step.bytes.assign(data, stop);
      data = stop == end ? end : stop + kSeparator.size();
    }
    return script;
  }

  sim::Bytes encode() const {
    sim::Writer out;
    out.bytes(settings);
    for (const Step& step : steps) {
      out.u8(step.action).u8(step.value).bytes(step.bytes).bytes(kSeparator);
    }
    return out.done();
  }
};

// The first setting of every script is odd to have the library write all of its log.
inline constexpr size_t kLogSetting = 0;

// The element that a byte of the input stands for.
template <typename T, size_t N>
const T& choose(const T (&choices)[N], uint8_t byte) {
  return choices[byte % N];
}

namespace connection {
enum Setting { kPanelFormat = 1, kOrientation, kEncodingMode };
// What the phone does before the step's bytes arrive.
enum Action : uint8_t {
  kNothing,
  kDraw,
  kEncodeH264,
  kTurn,
  kLock,
  kInstall,
  kNightMode,
  kPresent,
  kChangeApp,
  kDescribeWindows,
  kAskForMicrophone,
  kSwitchOrientation,
  kSayByeBye,
  kActionCount,
};
}  // namespace connection

namespace rtp {
enum Setting { kMpl = 1, kIpl };
// A read asks for `value` times as many bytes as the step has, and for `value` more.
enum Action : uint8_t { kDatagram, kRead, kOpenMicrophone, kActionCount };
}  // namespace rtp

namespace audio_service {
enum Setting { kPlaybackType = 1, kMicrophoneType };
// The step is one packet, with `value` times 100 bytes of padding.
enum Action : uint8_t { kOnPlaybackLine, kOnMicrophoneLine, kActionCount };
}  // namespace audio_service
