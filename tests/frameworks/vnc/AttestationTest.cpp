#include "EventData.h"
#include "TMContentAttestation.h"
#include "TmsDapCrypto.h"
#include "VncFixture.h"

namespace {

using sim::Bytes;
using sim::HeadUnit;
using sim::join;
namespace encoding = sim::encoding;

const Bytes kUpdateHeader{0, 0, 0, 1};

Bytes rectangle(sim::Size size, int32_t type, size_t payloadBytes) {
  return sim::Writer()
      .u32(0)
      .u16(size.width)
      .u16(size.height)
      .u32(type)
      .bytes(Bytes(payloadBytes, 0xEE))
      .done();
}

Bytes sha256(const Bytes& bytes) {
  const uint8_t none = 0;
  Bytes hash(kSha256Bytes);
  qel_sha_256(bytes.empty() ? &none : bytes.data(), static_cast<int>(bytes.size()), hash.data(), 0);
  return hash;
}

TEST(ContentAttestation, CountsThePixelRectangleWhereverItStands) {
  const Bytes context = rectangle({800, 480}, encoding::kContext, 20);
  const Bytes pixels = rectangle({5, 3}, encoding::kRaw, 60);
  const struct {
    Bytes rectangles;
    uint32_t count;
  } cases[] = {
      {pixels, 15},
      {join({context, pixels}), 15},
      {join({context, context, context, pixels}), 15},
      {rectangle({1, 1}, encoding::kRaw, 2), 1},
      {rectangle({65535, 65535}, encoding::kH264, 16), 65535U * 65535U},
      {context, 0},
      {join({context, sim::slice(pixels, 0, 11)}), 0},
  };
  for (const auto& c : cases) {
    const Bytes update = join({kUpdateHeader, c.rectangles});
    EXPECT_EQ(TMContentAttestation::getNoOfPixelsInFB(update.data(), update.size()), c.count)
        << testing::PrintToString(update);
  }
}

TEST(ContentAttestation, CutsTheHashedRangesToAShortUpdate) {
  const Bytes update = join({kUpdateHeader, rectangle({1, 1}, encoding::kRaw, 2)});
  TMContentAttReq request{};
  request.ui16_attestedInfo = sim::attest::kContext | sim::attest::kContent;
  TMContentAttResp response{};
  response.fbUpdate = update.data();
  response.ui32_fbUpdateLength = static_cast<uint32_t>(update.size());

  TMContentAttestation().getCaResponseInfo(&response, &request);
  EXPECT_EQ(
      Bytes(response.ui8_signedInfo, response.ui8_signedInfo + response.ui32_signedInfoLength),
      join({Bytes(16), {0, 3}, sha256(sim::slice(update, 4)), sha256({})}));
}

TEST(ContentAttestation, ARequestThatOvertakesTheLastResponseIsKept) {
  TMContentAttestation attestation;
  TMContentAttReq request{};
  attestation.handleEvents(CA_REQUEST_RECEIVED_EVT, &request);
  attestation.handleEvents(CA_FB_REQUEST_RECEIVED_EVT, nullptr);
  const intptr_t answered = attestation.getRequestNumber();

  attestation.handleEvents(CA_REQUEST_RECEIVED_EVT, &request);
  attestation.handleEvents(CA_FB_RESPONSE_SENT_EVT, toEventData(answered));
  EXPECT_TRUE(attestation.isCaRequestReceived());
}

class Attestation : public VncFixture {
 protected:
  static constexpr uint32_t kFramePixels = 160 * 90;

  Attestation() : car(port()) {
    screen().draw([](sim::Picture& picture) { picture.fill({3, 4, 50, 60}, 0xC08040); });
    EXPECT_EQ(createTMAppKey(), 0);
    uint32_t length = 0;
    const uint8_t* key = getVncAppPublicKey(&length);
    publicKey.assign(key, key + length);
  }

  ~Attestation() override { deleteCryptoBuffers(); }

  HeadUnit::Attested ask(const sim::AttestationRequest& request) {
    car.send(sim::msg::attestationRequest(request));
    return {car.fetchPicture(), car.receive<sim::AttestationResponse>()};
  }

  HeadUnit car;
  Bytes publicKey;
};

TEST_F(Attestation, VerifiesUnderTheHeadUnitsKeyAndCountsThePixelsSinceTheLastResponse) {
  car.negotiate();
  car.fetchPicture();  // before any request, so not counted
  EXPECT_EQ(car.attest(publicKey).response.pixelCount, kFramePixels);

  car.fetchPicture();
  screen().draw([](sim::Picture& picture) { picture.fill({1, 1, 4, 2}, 0xFFFFFF); });
  ASSERT_TRUE(car.fetchPicture(true).contexts.empty());
  EXPECT_EQ(car.attest(publicKey).response.pixelCount, kFramePixels + 4 * 2 + kFramePixels);
  EXPECT_TRUE(car.sync().empty());
}

TEST_F(Attestation, SignsOnlyWhenAskedAndGivenAKeyWhichItKeeps) {
  car.negotiate();
  sim::AttestationRequest request;
  const sim::AttestationResponse keyless = ask(request).response;
  EXPECT_EQ(keyless.error, 0x80);
  EXPECT_EQ(keyless.signature, Bytes{});

  const sim::SessionKey key = sim::randomBlock();
  request.encryptedKey = sim::encryptSessionKey(key, publicKey);
  for (const uint16_t wanted : {sim::attest::kContent, sim::attest::kPixelCount}) {
    request.nonce = sim::randomBlock();
    request.wanted = wanted;
    const auto [update, response] = ask(request);
    sim::verifyAttestation(response, request, update, key);
    EXPECT_EQ(response.attested, wanted);
    request.encryptedKey.clear();
  }

  request.signature = sim::AttestationRequest::kUnsigned;
  const sim::AttestationResponse plain = ask(request).response;
  EXPECT_EQ(plain.error, 2);
  EXPECT_EQ(plain.signature, Bytes{});
}

TEST_F(Attestation, BringsTheContextAndAWholePictureFromAScreenAtRest) {
  car.negotiate();
  car.fetchPicture();
  car.send(sim::msg::attestationRequest({}));
  EXPECT_EQ(car.fetchPicture(true).contexts.size(), 1U);
  EXPECT_EQ(car.receive<sim::AttestationResponse>().pixelCount, kFramePixels);
}

TEST_F(Attestation, PassesOverAnUpdateThatOnlyAnnouncesASize) {
  HeadUnit::Profile profile;
  profile.display.pixels = {80, 45};
  car.negotiate(profile);
  car.send(sim::msg::attestationRequest({}));
  car.requestUpdate();
  const auto resized = std::get<sim::Update>(car.receiveAny());
  ASSERT_TRUE(resized.desktopSize);

  car.requestUpdate();
  EXPECT_TRUE(std::get<sim::Update>(car.receiveAny()).pixels);
  EXPECT_EQ(car.receive<sim::AttestationResponse>().pixelCount, resized.desktopSize->area());
}

}  // namespace
