/*
 * Checks the arithmetic that ties payload types, bytes, samples and RTP timestamps together. The
 * payload tests pin sizes and format comparison, the converter test feeds short byte strings
 * through both directions, and the clock test follows the stamps of successive frames.
 */
#include <gtest/gtest.h>

#include "RtpClock.h"
#include "TMMediaConverter.h"
#include "Wire.h"

namespace {

using sim::Bytes;
using Config = QelAudioStreamConfig;

const Config kMuLaw = TMMediaUtil::getStreamConfigFromPayload(PAYLOAD_PCMU);
// Equal to kMuLaw but for the last field, 8 instead of 0, which alone must make the two differ.
constexpr Config kUnknownCoding{0, 8000, 1, 0, 8};

TEST(PayloadTable, SizesEachType) {
  const struct {
    // The 44.1 kHz rows count 44 whole samples per millisecond: 20 ms give 880, not 882, and 9600,
    // which is 200 ms at 48 kHz, gives 44 * 200 * 4 = 35200 bytes in stereo.
    int type, rate, mplBytes, iplBytes, samplesIn3840;
    uint32_t samplesIn20Ms;
  } cases[] = {
      {99, 48000, 38400, 19200, 960, 960}, {98, 48000, 19200, 9600, 1920, 960},
      {10, 44100, 35200, 17600, 960, 880}, {11, 44100, 17600, 8800, 1920, 880},
      {0, 8000, 1600, 800, 3840, 160},     {8, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(TMMediaUtil::isPayloadtypeSupported(c.type), c.rate != 0);
    EXPECT_EQ(TMMediaUtil::getSamplingFrequencyFromPayload(c.type), c.rate);
    EXPECT_EQ(TMMediaUtil::getBufferSizeInbytesFmMpl(c.type, 9600), c.mplBytes);
    EXPECT_EQ(TMMediaUtil::getBufferSizeInbytesFmIpl(c.type, 4800), c.iplBytes);
    EXPECT_EQ(TMMediaUtil::getSamplesFrmSizeInBytes(3840, c.type), c.samplesIn3840);
    EXPECT_EQ(TMMediaUtil::getSamplesFrmTicksMs(20, c.type), c.samplesIn20Ms);
  }
}

TEST(PayloadTable, ComparesAllButTheFrameSize) {
  const std::pair<Config, bool> cases[] = {
      {{0, 8000, 1, 160, 0}, true}, {{1, 8000, 1, 0, 0}, false}, {{0, 8001, 1, 0, 0}, false},
      {{0, 8000, 2, 0, 0}, false},  {kUnknownCoding, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TMMediaUtil::isStreamConfigSame(kMuLaw, c.first), c.second) << &c - cases;
  }
}

TEST(Converter, ConvertsChannelsAndCodingWithinItsBuffers) {
  constexpr auto server = &TMMediaConverter::resampleServer;
  constexpr auto client = &TMMediaConverter::resampleClient;
  constexpr Config mono = Config::pcm(8000, 1);
  constexpr Config stereo = Config::pcm(8000, 2);
  // In "encode" the 9s are the right channel and must vanish; the left samples 0 and -32768 become
  // 0xFF and 0x00. In "decode" 0x80 becomes 32124, or 0x7D7C, low byte first in each channel. The
  // last three rows have an outMax larger than the result needs (9602 mono bytes would make
  // 19204), so only a limit inside the converter can refuse them.
  const struct {
    const char* what;
    decltype(server) convert;
    Config from, to;
    Bytes in;
    int outMax;
    Bytes out;
  } cases[] = {
      {"copy", client, mono, mono, {1, 2, 3, 4}, 4, {1, 2, 3, 4}},
      {"left channel", server, stereo, mono, {1, 2, 3, 4, 5, 6, 7, 8}, 4, {1, 2, 5, 6}},
      {"half a pair", client, stereo, mono, {1, 2, 3, 4, 5, 6}, 4, {1, 2, 5, 6}},
      {"both channels", client, mono, stereo, {1, 2, 3, 4, 5}, 8, {1, 2, 1, 2, 3, 4, 3, 4}},
      {"encode", server, stereo, kMuLaw, {0, 0, 9, 9, 0, 0x80, 9, 9}, 2, {0xFF, 0x00}},
      {"decode", client, kMuLaw, stereo, {0x80}, 4, {0x7C, 0x7D, 0x7C, 0x7D}},
      {"another rate", server, Config::pcm(48000, 2), kMuLaw, Bytes(48, 1), 100, {}},
      {"another rate", client, kMuLaw, Config::pcm(48000, 2), Bytes(48, 1), 2000, {}},
      {"unknown coding", server, mono, kUnknownCoding, {1, 2}, 2, {}},
      {"unknown coding", client, kUnknownCoding, mono, {1, 2}, 4, {}},
      {"past outMax", server, mono, mono, {1, 2, 3, 4}, 3, {}},
      {"past outMax", client, kMuLaw, stereo, {1, 2}, 7, {}},
      {"past the stereo buffer", client, mono, stereo, Bytes(9602), 40000, {}},
      {"past the decoding buffer", client, kMuLaw, mono, Bytes(9601), 40000, {}},
      {"past the encoding buffer", server, mono, kMuLaw, Bytes(38402), 40000, {}},
  };
  for (const auto& c : cases) {
    const auto converter = std::make_unique<TMMediaConverter>();
    // Setting up succeeds even for formats that cannot be converted; the refusal comes from the
    // conversion.
    ASSERT_EQ(converter->init(c.from, c.to), 0);
    std::vector<char> in(c.in.begin(), c.in.end());
    std::vector<char> out(c.outMax);
    // Cuts the buffer to the count returned. A refusal has to be 0, as a negative count would turn
    // into a huge size and make resize() throw.
    out.resize((*converter.*c.convert)(in.data(), in.size(), out.data(), c.outMax));
    EXPECT_EQ(Bytes(out.begin(), out.end()), c.out) << c.what;
  }
}

TEST(RtpClock, AdvancesByTheFrameBeforeOrByAPause) {
  // The step is the length of the frame before: 3840 bytes are 960 stereo samples, and after 9600
  // bytes the next stamp is 2400 later, although 50 ms passed. At a gap of 500 ms the elapsed time
  // counts instead: 500 * 48 = 24000.
  const struct {
    uint32_t elapsedMs;
    int bytes;
    uint32_t advance;
  } frames[] = {
      {20, 9600, 960}, {50, 400, 2400}, {499, 3840, 100}, {500, 3840, 24000}, {600, 4, 28800},
  };
  RtpClock clock;
  // The millisecond clock starts just below its limit, so that it wraps to 39 at the second frame
  // of the table.
  uint32_t now = UINT32_MAX - 30;
  uint32_t previous = clock.stampFrame(now, 3840, PAYLOAD_L16_STEREO_48K);
  for (const auto& frame : frames) {
    now += frame.elapsedMs;
    const uint32_t ts = clock.stampFrame(now, frame.bytes, PAYLOAD_L16_STEREO_48K);
    EXPECT_EQ(ts - std::exchange(previous, ts), frame.advance) << frame.elapsedMs;
  }
}

}  // namespace
