#include <cstring>

#include "CodecFixture.h"
#include "TestLog.h"

namespace {

using TmExtBuilder = CodecFixture;

class TmExtParser : public CodecFixture {
 protected:
  static Bytes message(eTmExtensionMsg type, const Bytes& payload) {
    return Bytes{0x80, static_cast<uint8_t>(type), static_cast<uint8_t>(payload.size() >> 8),
                 static_cast<uint8_t>(payload.size())} +
           payload;
  }

  // Parses a message whose payload is as short as it may be. Beside what parseGrowing() tries, a
  // shorter payload must be refused, though more bytes follow it, and a longer one accepted.
  template <class Record>
  Record parseShortest(const Bytes& bytes) {
    const eTmExtensionMsg type{bytes.at(1)};
    const Bytes payload(bytes.begin() + 4, bytes.end());
    Record record{};
    for (size_t size = 0; size < payload.size(); ++size) {
      const Bytes shortened = message(type, firstBytes(payload, size));
      EXPECT_EQ(parse(type, shortened, &record), RFB_INVALID) << size;
      EXPECT_EQ(parse(type, shortened + Bytes(300), &record), RFB_INVALID) << size;
    }
    EXPECT_EQ(parse(type, message(type, payload + hex("EEEEEE")), &record),
              static_cast<int>(bytes.size() + 3));
    return parseGrowing<Record>(type, bytes, 4);
  }
};

Fields fieldsOf(const TmClientDisplayConfig& c) {
  return {c.ui16_fbConfig,        c.ui16_dispWidth,          c.ui16_dispHeight,
          c.ui16_dispWidth_mm,    c.ui16_dispHeight_mm,      c.ui16_dispDist_mm,
          c.ui32_clientPfSupport, c.ui32_clientResizeSupport};
}

Fields fieldsOf(const TmVersion& version) { return {version.major, version.minor}; }

Fields fieldsOf(const TmTouchPoint& p) {
  return {p.ui16_xPos, p.ui16_yPos, p.ui8_eventIdentifier, p.ui8_pressure};
}

TEST_F(TmExtBuilder, BuildsEachFixedMessage) {
  const TmServerDisplayConfig display{8, 1, 2, 0x008F8181};
  const TmEventConfig events{"en", "us", "de", "at", 0xEF, 0xF7F7, 0x3FF, 0xC09, 0xFF010103};
  const TmEventMapping mapping{0x30000200, 0x30000201};
  const TmVkbTrigger trigger{0x01020304, {5, 6, 7, 8, 9, 0x0A0B}};
  const uint32_t status = 0x0A0B0C0D;

  EXPECT_EQ(build(TM_BYE_BYE_MSG), hex("80 00 0000"));
  EXPECT_EQ(build(TM_SERVER_DISPLAY_CONFIG, &display),
            hex("80 01 000C  01 01 0008 0001 0002 008F8181"));
  EXPECT_EQ(
      build(TM_SERVER_EVENT_CONFIG, &events),
      hex("80 03 001C") + text("enusdeat") + hex("000000EF 0000F7F7 000003FF 00000C09 FF010103"));
  EXPECT_EQ(build(TM_EVENT_MAPPING_MSG, &mapping), hex("80 05 0008  30000200 30000201"));
  EXPECT_EQ(build(TM_VIRTUAL_KEYBOARD_TRIGGER_MSG, &trigger),
            hex("80 09 0010  01020304 0005 0006 0007 0008 0009 0A0B"));
  EXPECT_EQ(build(TM_DEVICE_STATUS_MSG, &status), hex("80 0B 0004  0A0B0C0D"));
}

TEST_F(TmExtBuilder, SendsAnAttestationsSignatureOnlyWhenThereIsOne) {
  TMContentAttResp response{22, 0, 0x80, {}, 18, {}, 0, nullptr, 0};
  std::memset(response.ui8_signedInfo, 0x51, sizeof response.ui8_signedInfo);
  std::memset(response.ui8_hmac, 0xAC, sizeof response.ui8_hmac);
  EXPECT_EQ(build(TM_CONTENT_ATTESTATION_RESP, &response),
            hex("80 0D 0016  0000 0080") + Bytes(18, 0x51));

  response.ui16_payloadLength = 122;
  response.ui16_attestedFlags = 7;
  response.ui16_errorCode = 0;
  response.ui32_signedInfoLength = 86;
  response.ui8_hmacPresent = 1;
  EXPECT_EQ(build(TM_CONTENT_ATTESTATION_RESP, &response),
            hex("80 0D 007A  0007 0000") + Bytes(86, 0x51) + Bytes(32, 0xAC));

  response.ui32_signedInfoLength = 87;
  EXPECT_EQ(buildNothing(TM_CONTENT_ATTESTATION_RESP, &response), RFB_INVALID);
}

TEST_F(TmExtBuilder, BuildsNothingWithoutARecordOrForAClientsMessage) {
  const uint32_t record = 0;
  for (const int type : {2, 4, 6, 7, 8, 10, 12, 14, 255}) {
    EXPECT_EQ(buildNothing(eTmExtensionMsg{type}, &record), RFB_OK) << type;
  }
  for (const int type : {1, 3, 5, 9, 11, 13}) {
    EXPECT_EQ(buildNothing(eTmExtensionMsg{type}), RFB_INVALID) << type;
  }
  uint8_t out[RfbProtocol::kSendBufferBytes];
  uint32_t length = 0;
  EXPECT_EQ(codec.TMExtMsgBuilder(TM_BYE_BYE_MSG, nullptr, nullptr, &length), RFB_INVALID);
  EXPECT_EQ(codec.TMExtMsgBuilder(TM_BYE_BYE_MSG, nullptr, out, nullptr), RFB_INVALID);
}

TEST_F(TmExtParser, ReadsTheDisplayAsItsVersionLaysItOut) {
  EXPECT_EQ(fieldsOf(codec.getClientMLVersion()), (Fields{0, 0}));

  auto display = parseShortest<TmClientDisplayConfig>(
      hex("80 02 0016  01 01 0011 0320 01E0 0085 0050 0384 00010001 80000002"));
  EXPECT_EQ(fieldsOf(display), (Fields{0x11, 800, 480, 133, 80, 900, 0x10001, 0x80000002}));
  EXPECT_EQ(fieldsOf(codec.getClientMLVersion()), (Fields{1, 1}));

  const Bytes older = hex("80 02 000E  01 00 0001 0400 0258 0001 0002 0003");
  parseShortest<TmClientDisplayConfig>(older);
  EXPECT_EQ(parse(TM_CLIENT_DISPLAY_CONFIG, older, &display), 18);
  EXPECT_EQ(fieldsOf(display), (Fields{1, 1024, 600, 1, 2, 3, 0, 0}));
  EXPECT_EQ(fieldsOf(codec.getClientMLVersion()), (Fields{1, 0}));
}

TEST_F(TmExtParser, ReadsAnEventConfigurationWithTerminatedCodes) {
  const Bytes bytes =
      hex("80 04 001C") + text("dechfrbe") + hex("00000001 00000002 00000003 00000C0F FF020103");
  auto c = parseShortest<TmEventConfig>(bytes);
  std::memset(&c, 'x', sizeof c);
  ASSERT_EQ(parse(TM_CLIENT_EVENT_CONFIG, bytes, &c), 32);
  EXPECT_STREQ(c.i8_kbLangCode, "de");
  EXPECT_STREQ(c.i8_kbCountryCode, "ch");
  EXPECT_STREQ(c.i8_UILangCode, "fr");
  EXPECT_STREQ(c.i8_UICountryCode, "be");
  EXPECT_EQ((Fields{c.ui32_knobKeys, c.ui32_deviceKeys, c.ui32_multimediaKeys, c.ui32_keyConfig,
                    c.ui32_pointerTouch}),
            (Fields{1, 2, 3, 0xC0F, 0xFF020103}));
}

TEST_F(TmExtParser, ReadsTheRequests) {
  const auto mapping = parseShortest<TmEventMapping>(hex("80 06 0008  30000200 B0000201"));
  EXPECT_EQ((Fields{mapping.ui32_clientKey, mapping.ui32_serverKey}),
            (Fields{0x30000200, 0xB0000201}));
  EXPECT_EQ(parseShortest<uint32_t>(hex("80 0A 0004  01020304")), 0x01020304U);
  EXPECT_EQ(parseShortest<uint32_t>(hex("80 0C 0004  F00C0B0A")), 0xF00C0B0AU);
}

TEST_F(TmExtParser, ReadsAnAttestationRequest) {
  const Bytes nonce = text("0123456789abcdef");
  const auto r = parseShortest<TMContentAttReq>(hex("80 0E 0014") + nonce + hex("0107 01 00"));
  EXPECT_THAT(r.ui8_nonce, testing::ElementsAreArray(nonce));
  EXPECT_EQ((Fields{r.ui16_attestedInfo, r.ui8_signatureType, r.ui8_sessionKeyFlag}),
            (Fields{0x107, 1, 0}));

  parseShortest<TMContentAttReq>(hex("80 0E 0114") + nonce + hex("0007 01 01") + Bytes(256, 1));
}

TEST_F(TmExtParser, ReadsTheBlockings) {
  const auto fb =
      parseShortest<TmFbBlockingInfo>(hex("80 10 000E  0001 0002 0320 01E0 A1B2C3D4 0201"));
  EXPECT_EQ((Fields{fb.ui16_xPos, fb.ui16_yPos, fb.ui16_width, fb.ui16_height, fb.ui32_appId,
                    fb.ui16_reason}),
            (Fields{1, 2, 800, 480, 0xA1B2C3D4, 0x201}));

  const auto audio = parseShortest<TmAudioBlockingInfo>(hex("80 12 0006  01020304 0110"));
  EXPECT_EQ((Fields{audio.ui32_appId, audio.ui16_reason}), (Fields{0x01020304, 0x110}));
}

TEST_F(TmExtParser, ReadsUpToTwoTouchPoints) {
  EXPECT_EQ(parseShortest<TmTouchEventInfo>(hex("80 14 0001  00")).ui8_count, 0);

  auto touch =
      parseShortest<TmTouchEventInfo>(hex("80 14 000D  02  0190 00F0 00 FF  0001 8002 01 7F"));
  EXPECT_EQ(touch.ui8_count, 2);
  EXPECT_EQ(fieldsOf(touch.points[0]), (Fields{400, 240, 0, 255}));
  EXPECT_EQ(fieldsOf(touch.points[1]), (Fields{1, 0x8002, 1, 127}));

  const TestLog log;
  EXPECT_EQ(parse(TM_TOUCH_EVENT, hex("80 14 0013  03") + Bytes(18), &touch), RFB_INVALID);
  EXPECT_TRUE(log.contains("TMExtMsgParser:TM_TOUCH_EVENT number INVALID 3"));
  EXPECT_EQ(touch.ui8_count, 2);
}

TEST_F(TmExtParser, SkipsWhatItHasNoRuleOrNoRecordFor) {
  EXPECT_EQ(parse(TM_BYE_BYE_MSG, hex("80 00 0000"), nullptr), 4);
  EXPECT_EQ(parse(TM_TOUCH_EVENT, hex("80 14 0001  03"), nullptr), 5);
  EXPECT_EQ(parseGrowing<uint32_t>(eTmExtensionMsg{7}, hex("80 07 000A") + Bytes(10, 0xEE), 4), 0U);
  EXPECT_EQ(parse(eTmExtensionMsg{21}, hex("80 15 FFFF") + Bytes(65535), nullptr), 65539);
  EXPECT_EQ(codec.TMExtMsgParser(TM_BYE_BYE_MSG, nullptr, 4, nullptr), RFB_INVALID);
}

}  // namespace
