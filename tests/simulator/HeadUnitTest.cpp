// Other tests trust the simulated head unit to notice a wrong message. These show that it does.

#include <gmock/gmock.h>

#include "HeadUnit.h"

namespace sim {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// An update with one rectangle: a row of three pixels at the origin.
Bytes rowOfThree(int32_t encoding, const Bytes& data) {
  return Writer().u32(1).u32(0).u16(3).u16(1).u32(encoding).bytes(data).done();
}

TEST(UpdateDecoder, ReadsEachLayoutOfPixelsAndPackets) {
  const struct {
    PixelLayout layout;
    int32_t encoding;
    Bytes data;
  } cases[] = {
      {kXbgr8888, encoding::kRaw, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0}},
      {kRgb888, encoding::kRaw, {0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}},
      {kRgb888.inBigEndian(), encoding::kRaw, {0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF}},
      {kRgb565.inBigEndian(), encoding::kRaw, {0xF8, 0, 0xF8, 0, 0, 0x1F}},
      {kXrgb8888, encoding::kSrle, {0, 2, 0, 0, 0xFF, 1, 0xFF, 0, 0, 0}},
      {kRgb555.inBigEndian(), encoding::kSrle, {0, 2, 0, 0xFC, 0, 0, 0, 0x1F}},
      {kRgb444, encoding::kSrle, {0, 2, 0, 0x1F, 0x0F, 0}},
      {{32, 18, {63, 12}, {63, 6}, {63, 0}}, encoding::kSrle, {0, 2, 0, 0xF0, 3, 1, 0x3F, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    UpdateDecoder decoder({3, 1}, c.layout);
    decoder.decode(rowOfThree(c.encoding, c.data));
    EXPECT_THAT(decoder.picture().pixels(), ElementsAre(0xFF0000, 0xFF0000, 0x0000FF)) << c.layout;
  }
}

TEST(UpdateDecoder, SaysWhatIsWrongWithAnUpdate) {
  const struct {
    Size picture;
    Bytes message;
    const char* reason;
  } cases[] = {
      {{3, 1}, rowOfThree(encoding::kRaw, Bytes(11)), "passes the end"},
      {{3, 1}, rowOfThree(encoding::kRaw, Bytes(13)), "ends after 28 of its 29 bytes"},
      {{2, 1}, rowOfThree(encoding::kRaw, Bytes(12)), "leaves a picture of 2 x 1"},
      {{3, 1}, rowOfThree(encoding::kSrle, {0, 1, 0, 0, 0, 3}), "holds 4 pixels"},
      {{3, 1}, rowOfThree(5, {}), "unknown encoding 5"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT([&] { UpdateDecoder(c.picture).decode(c.message); },
                ThrowsMessage<Failure>(HasSubstr(c.reason)));
  }
}

TEST(Attestation, FailsWhenAnythingSignedIsNotWhatWasAskedForOrSeen) {
  // The hash of no bytes, and an HMAC under the key of zeros, both from the openssl tool.
  const Bytes emptyHash{0xE3, 0xB0, 0xC4, 0x42, 0x98, 0xFC, 0x1C, 0x14, 0x9A, 0xFB, 0xF4,
                        0xC8, 0x99, 0x6F, 0xB9, 0x24, 0x27, 0xAE, 0x41, 0xE4, 0x64, 0x9B,
                        0x93, 0x4C, 0xA4, 0x95, 0x99, 0x1B, 0x78, 0x52, 0xB8, 0x55};
  const Bytes signature{0xB6, 0x49, 0x1B, 0x6F, 0xC7, 0x26, 0x3A, 0xB2, 0x6F, 0x50, 0x16,
                        0x40, 0x46, 0x80, 0x70, 0x0F, 0x17, 0x8C, 0x08, 0x48, 0x56, 0x41,
                        0xB7, 0xEA, 0x4D, 0x43, 0x92, 0xDE, 0x34, 0xBA, 0x74, 0x2F};
  const Bytes payload = Writer()
                            .u16(attest::kContent)
                            .u16(0)
                            .bytes(Nonce{})
                            .u16(attest::kContent)
                            .bytes(emptyHash)
                            .bytes(signature)
                            .done();
  UpdateDecoder decoder;
  const auto response = std::get<AttestationResponse>(
      readServerMessage(Reader(msg::extension(kAttestationResponse, payload)), decoder));
  const AttestationRequest request{{}, attest::kContent};
  Update seen;
  seen.bytes.resize(36);
  verifyAttestation(response, request, seen, {});

  EXPECT_THROW(verifyAttestation(response, request, seen, {1}), Failure);
  EXPECT_THROW(verifyAttestation(response, {{1}, attest::kContent}, seen, {}), Failure);
  EXPECT_THROW(verifyAttestation(response, {{}, attest::kPixelCount}, seen, {}), Failure);
  seen.bytes.push_back(0);
  EXPECT_THROW(verifyAttestation(response, request, seen, {}), Failure);
}

}  // namespace
}  // namespace sim
