#include "CodecFixture.h"
#include "TestLog.h"

namespace {

using RfbBuilder = CodecFixture;
using RfbParser = CodecFixture;
using RfbSecurity = CodecFixture;

TEST_F(RfbBuilder, AnnouncesOnlyTheVersionsItSpeaks) {
  for (const int minor : {3, 7, 8}) {
    const RfbVersionInfo version{3, minor};
    EXPECT_EQ(build(RFB_SERVER_VERSION, &version),
              text("RFB 003.00" + std::to_string(minor) + "\n"));
  }
  for (const RfbVersionInfo version : {RfbVersionInfo{3, 5}, {4, 8}}) {
    EXPECT_EQ(buildNothing(RFB_SERVER_VERSION, &version), RFB_INVALID);
  }
}

TEST_F(RfbBuilder, DescribesTheDesktop) {
  RfbServerInitInfo init{800, 480, {32, 24, 0, 1, 255, 0x1FF, 31, 16, 8, 3}, "Phone and more", 5};
  const Bytes fixed = hex("0320 01E0  20 18 00 01 00FF 01FF 001F 10 08 03 000000");
  EXPECT_EQ(build(RFB_SERVER_INIT, &init), fixed + hex("00000005") + text("Phone"));

  init.name = nullptr;
  EXPECT_EQ(build(RFB_SERVER_INIT, &init), fixed + hex("00000009") + text("TMDesktop"));

  const std::string longName(1001, 'n');
  init.name = longName.data();
  init.ui32_nameLength = longName.size();
  EXPECT_EQ(build(RFB_SERVER_INIT, &init), fixed + hex("000003E8") + Bytes(1000, 'n'));
}

TEST_F(RfbBuilder, CutsAFailureReasonToTheBuffer) {
  EXPECT_EQ(build(RFB_CONN_FAILED, "not supported client version"),
            hex("0000001C") + text("not supported client version"));
  EXPECT_EQ(build(RFB_CONN_FAILED, ""), hex("00000000"));
  EXPECT_EQ(build(RFB_CONN_FAILED, std::string(1021, 'r').c_str()),
            hex("000003FC") + Bytes(1020, 'r'));
}

TEST_F(RfbBuilder, ListsAnUpdatesRectanglesInOrder) {
  const Bytes pixels = hex("A1 A2 A3");
  const RfbRectangle rectangles[] = {{1, 2, 3, 1, 0, pixels.data(), 3},
                                     {0, 0, 800, 480, -223, nullptr, 0}};
  const RfbFbUpdateInfo update{2, rectangles};
  EXPECT_EQ(build(RFB_FRAME_BUFFER_UPDATE, &update),
            hex("00 00 0002  0001 0002 0003 0001 00000000 A1A2A3  0000 0000 0320 01E0 FFFFFF21"));
}

TEST_F(RfbBuilder, RefusesAnUpdateThatDoesNotFitOrHasNoPixels) {
  const Bytes pixels(1009);
  RfbRectangle rectangle{0, 0, 1, 1, 0, pixels.data(), 1008};
  RfbFbUpdateInfo update{1, &rectangle};
  EXPECT_EQ(build(RFB_FRAME_BUFFER_UPDATE, &update).size(), 1024U);

  rectangle.ui32_dataLength = 1009;
  EXPECT_EQ(buildNothing(RFB_FRAME_BUFFER_UPDATE, &update), RFB_INVALID);
  rectangle.data = nullptr;
  EXPECT_EQ(buildNothing(RFB_FRAME_BUFFER_UPDATE, &update), RFB_FORMAT_FAILED);
  update.rectangles = nullptr;
  EXPECT_EQ(buildNothing(RFB_FRAME_BUFFER_UPDATE, &update), RFB_FORMAT_FAILED);
}

TEST_F(RfbBuilder, RingsTheBellAndBuildsNoOtherNotice) {
  EXPECT_EQ(build(RFB_RING_BELL), hex("02"));
  for (const auto id : {RFB_SET_COLOR_MAP_ENTRIES, RFB_SERVER_CUT_TEXT, eRfbServerMsgs{10}}) {
    EXPECT_EQ(buildNothing(id), RFB_OK) << id;
  }
}

TEST_F(RfbBuilder, RefusesMissingArguments) {
  for (const auto id : {RFB_FRAME_BUFFER_UPDATE, RFB_SERVER_VERSION, RFB_SECURITY_LIST,
                        RFB_SERVER_INIT, RFB_CONN_FAILED}) {
    EXPECT_EQ(buildNothing(id), RFB_INVALID) << id;
  }
  uint8_t out[RfbProtocol::kSendBufferBytes];
  uint32_t length = 0;
  EXPECT_EQ(codec.RfbMsgBuilder(RFB_RING_BELL, nullptr, nullptr, &length), RFB_INVALID);
  EXPECT_EQ(codec.RfbMsgBuilder(RFB_RING_BELL, nullptr, out, nullptr), RFB_INVALID);
}

TEST_F(RfbSecurity, AcceptsOnlyATypeThatWasOffered) {
  const struct {
    uint8_t mask;
    const char* list;
    uint8_t choice;
    const char* result;
  } cases[] = {
      {0x01, "01 01", 1, "00000000"},    {0x01, "01 01", 2, "00000001"},
      {0x02, "01 02", 1, "00000001"},    {0x03, "02 01 02", 2, "00000000"},
      {0xFF, "02 01 02", 3, "00000001"}, {0x00, "00", 0, "00000001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << +c.mask << ", choice " << +c.choice);
    codec = RfbProtocol();
    EXPECT_EQ(build(RFB_SECURITY_LIST, &c.mask), hex(c.list));
    EXPECT_EQ(build(RFB_AUTH_STATUS_IND), hex("00000001"));
    uint8_t choice = 0xEE;
    EXPECT_EQ(parse(RFB_CLIENT_SECURITY_TYPE, {c.choice}, &choice), RFB_OK);
    EXPECT_EQ(choice, c.choice);
    EXPECT_EQ(build(RFB_AUTH_STATUS_IND), hex(c.result));
  }
}

TEST_F(RfbSecurity, NeverRepeatsAChallenge) {
  const Bytes first = build(RFB_AUTH_CHALLENGE);
  EXPECT_EQ(first.size(), 16U);
  EXPECT_NE(build(RFB_AUTH_CHALLENGE), first);
}

TEST_F(RfbParser, JudgesTheClientsVersion) {
  const struct {
    std::string_view text;
    int result;
    Fields version;
  } cases[] = {
      {"RFB 003.003\n", RFB_OK, {3, 3}},
      {"RFB 003.007\n\x01\x01", RFB_OK, {3, 7}},
      {"RFB 003.008", RFB_OK, {3, 8}},
      {"RFB 003.005\n", RFB_INVALID, {3, 5}},
      {"RFB 004.000\n", RFB_INVALID, {4, 0}},
      {"GET / HTTP/1.1", RFB_INVALID, {0, 0}},
      {"RFB         003.008", RFB_INCOMPLETE, {0, 0}},  // nothing behind the twelfth byte counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RfbVersionInfo version{};
    EXPECT_EQ(parse(RFB_CLIENT_VERSION, text(c.text), &version), c.result);
    EXPECT_EQ((Fields{version.major, version.minor}), c.version);
    EXPECT_FALSE(codec.getDataPendingFlag());
  }
}

TEST_F(RfbParser, WaitsForTheRestOfAHandshakeStep) {
  RfbVersionInfo version{};
  for (size_t size = 0; size <= 10; ++size) {
    EXPECT_EQ(parse(RFB_CLIENT_VERSION, firstBytes(text("RFB 003.008\n"), size), &version),
              RFB_INCOMPLETE);
    EXPECT_EQ(codec.getPendingDataLen(), 12 - size);
  }
  for (const auto id : {RFB_CLIENT_SECURITY_TYPE, RFB_CLIENT_INIT}) {
    uint8_t value = 0;
    EXPECT_EQ(parse(id, {}, &value), RFB_INCOMPLETE);
    EXPECT_EQ(codec.getPendingDataLen(), 1U);
    EXPECT_EQ(parse(id, hex("07 09"), &value), RFB_OK);
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(codec.getDataPendingFlag());
  }
}

TEST_F(RfbParser, ReadsAPixelFormat) {
  const auto f = parseGrowing<PixelFormat>(
      RFB_SET_PIXEL_FORMAT, hex("00 EEEEEE  20 18 02 01 01FF 003F 001F 0B 05 03 EEEEEE"));
  EXPECT_EQ((Fields{f.ui8_bitsPerPixel, f.ui8_depth, f.ui8_bigEndian, f.ui8_trueColour}),
            (Fields{32, 24, 2, 1}));
  EXPECT_EQ((Fields{f.ui16_redMax, f.ui16_greenMax, f.ui16_blueMax}), (Fields{511, 63, 31}));
  EXPECT_EQ((Fields{f.ui8_redShift, f.ui8_greenShift, f.ui8_blueShift}), (Fields{11, 5, 3}));
}

TEST_F(RfbParser, AppendsSignedEncodingsInOrder) {
  auto encodings = parseGrowing<RfbEncodingList>(RFB_SET_ENCODINGS,
                                                 hex("02 EE 0003 FFFFFDF5 48323634 FFFFFDF4"), 4);
  EXPECT_EQ(parse(RFB_SET_ENCODINGS, hex("02 00 0000"), &encodings), 4);
  EXPECT_EQ(parse(RFB_SET_ENCODINGS, hex("02 00 0001 00000000"), &encodings), 8);
  EXPECT_EQ(encodings, (RfbEncodingList{-523, 0x48323634, -524, 0}));
}

TEST_F(RfbParser, ReadsAnUpdateRequest) {
  auto r =
      parseGrowing<RfbFbUpdateReq>(RFB_FRMBUFF_UPDATE_REQUEST, hex("03 05 0001 0102 0320 FFFF"));
  EXPECT_EQ((Fields{r.ui8_incremental, r.ui16_xPos, r.ui16_yPos, r.ui16_width, r.ui16_height}),
            (Fields{1, 1, 258, 800, 65535}));
  EXPECT_EQ(parse(RFB_FRMBUFF_UPDATE_REQUEST, hex("03 00 0000 0000 0001 0001"), &r), 10);
  EXPECT_EQ(r.ui8_incremental, 0);
}

TEST_F(RfbParser, ReadsKeysAndThePointer) {
  const auto key = parseGrowing<RfbKeyEventInfo>(RFB_KEY_EVENT, hex("04 02 EEEE B0000201"));
  EXPECT_EQ((Fields{key.ui8_downFlag, key.ui32_key}), (Fields{2, 0xB0000201}));

  const auto p = parseGrowing<RfbPointerEventInfo>(RFB_POINTER_EVENT, hex("05 81 0190 80F0"));
  EXPECT_EQ((Fields{p.ui8_buttonMask, p.ui16_xPos, p.ui16_yPos}), (Fields{0x81, 400, 0x80F0}));
}

TEST_F(RfbParser, KeepsItsOwnCopyOfACutText) {
  auto cut = parseGrowing<RfbCutTextInfo>(RFB_CLIENT_CUT_TEXT,
                                          hex("06 EEEEEE 00000005") + text("hello"), 8);
  EXPECT_EQ(Bytes(cut.text.get(), cut.text.get() + cut.ui32_length), text("hello"));

  EXPECT_EQ(parse(RFB_CLIENT_CUT_TEXT, hex("06 000000 00000000"), &cut), 8);
  EXPECT_EQ(cut.ui32_length, 0U);
}

TEST_F(RfbParser, TellsAHugeLengthWithoutWrappingOrAllocating) {
  const Bytes start = hex("06 000000 FFFFFFFC 00");
  EXPECT_EQ(lengthOf(start), 0x100000004U);
  RfbCutTextInfo cut;
  EXPECT_EQ(parse(RFB_CLIENT_CUT_TEXT, start, &cut), RFB_INCOMPLETE);
  EXPECT_EQ(codec.getPendingDataLen(), 0xFFFFFFFBU);
  EXPECT_EQ(cut.text, nullptr);

  EXPECT_EQ(lengthOf(hex("02 00 FFFF")), 4U + 4 * 65535);
  EXPECT_EQ(lengthOf(hex("80 07 FFFF")), 4U + 65535);
}

TEST_F(RfbParser, ConsumesNothingOfAMessageThatItDoesNotKnow) {
  uint8_t record = 0;
  for (const auto id : {RFB_FIX_COLOR_MAP_ENTRIES, RFB_AUTH_RESPONSE, eRfbClientMsgs{11}}) {
    EXPECT_EQ(parse(id, Bytes(20, 1), &record), RFB_OK) << id;
  }
  EXPECT_EQ(record, 0);
  for (const uint8_t type : {1, 7, 8, 127, 255}) EXPECT_EQ(lengthOf({type}), 1U) << +type;
}

TEST_F(RfbParser, RefusesMissingArguments) {
  const TestLog log;
  const Bytes zeros(20);
  for (const int id : {0, 2, 3, 4, 5, 6, 8, 10}) {
    EXPECT_EQ(parse(eRfbClientMsgs{id}, zeros, nullptr), RFB_INVALID) << id;
  }
  EXPECT_TRUE(log.contains("RFB_KEY_EVENT: Invalid Input Arguments"));

  EXPECT_EQ(parse(RFB_CLIENT_VERSION, text("RFB"), nullptr), RFB_INCOMPLETE);
  EXPECT_FALSE(codec.getDataPendingFlag());

  RfbKeyEventInfo key{};
  EXPECT_EQ(codec.RfbMsgParser(RFB_KEY_EVENT, nullptr, 8, &key), RFB_INVALID);
}

}  // namespace
