#include "Capture.h"
#include "SystemFixture.h"

namespace {

namespace msg = sim::msg;
using Fields = Capture::Fields;

// A conversation in which each message is named with the values that tshark must find in it.
class TsharkOnRfb : public SystemTest {
 protected:
  void SetUp() override {
    library.setVncEncodingMode(sim::hostText("Strict"));
    initAndStart();
    host.setForegroundApp({0x0A0B0C0D, 0x40, 0x60, 0x00050000, 0x10, 0, 0});
    car.emplace(host.port(), phoneAddress);

    hear(12, {{"vnc.server_proto_ver", "003.008"}});
    say(msg::version(8));
    hear(2, {{"vnc.num_security_types", "1"}, {"vnc.security_type", "1"}});
    say(msg::securityType());
    hear(4, {{"vnc.auth_result", "0"}});
    say(msg::clientInit());
    hear(33, {{"vnc.width", "128"},
              {"vnc.height", "72"},
              {"vnc.server_bits_per_pixel", "32"},
              {"vnc.server_depth", "24"},
              {"vnc.server_big_endian_flag", "0"},
              {"vnc.server_true_color_flag", "1"},
              {"vnc.server_red_max", "255"},
              {"vnc.server_red_shift", "16"},
              {"vnc.server_green_shift", "8"},
              {"vnc.server_blue_shift", "0"},
              {"vnc.desktop_name", "TMDesktop"}});
    car->decoder() = sim::UpdateDecoder({128, 72});
  }

  void TearDown() override { capture.verify(); }

  void configure(int32_t pixelEncoding) {
    say(msg::setEncodings({pixelEncoding, sim::encoding::kMirrorLink, sim::encoding::kContext,
                           sim::encoding::kDesktopSize}));
    hearExtension({{"vnc.mirrorlink_type", "1"},
                   {"vnc.mirrorlink_version_major", "1"},
                   {"vnc.mirrorlink_version_minor", "1"},
                   {"vnc.mirrorlink_framebuffer_configuration", "0x0008"},
                   {"vnc.mirrorlink_pixel_width", "1"},
                   {"vnc.mirrorlink_pixel_height", "1"},
                   // tshark shows only the low half of this word.
                   {"vnc.mirrorlink_pixel_format", "0x8181"}});
    say(msg::displayConfiguration({{64, 40}, {154, 86}, 900}),
        {{"vnc.mirrorlink_pixel_width", "64"},
         {"vnc.mirrorlink_pixel_height", "40"},
         {"vnc.mirrorlink_display_width", "154"},
         {"vnc.mirrorlink_display_height", "86"},
         {"vnc.mirrorlink_display_distance", "900"}});
    hearExtension({{"vnc.mirrorlink_type", "3"},
                   {"vnc.mirrorlink_keyboard_language", "en"},
                   {"vnc.mirrorlink_keyboard_country", "us"},
                   {"vnc.mirrorlink_ui_language", "en"},
                   {"vnc.mirrorlink_ui_country", "us"},
                   {"vnc.mirrorlink_knob_keys", "0x000000ef"},
                   {"vnc.mirrorlink_device_keys", "0x0000f7f7"},
                   {"vnc.mirrorlink_multimedia_keys", "0x000003ff"},
                   {"vnc.mirrorlink_key_related", "0x00000c09"},
                   {"vnc.mirrorlink_pointer_related", "0xff010103"}});
    askForUpdate({{"vnc.fb_update_encoding_type", "-223"},
                  {"vnc.fb_update_width", "64"},
                  {"vnc.fb_update_height", "36"}});
  }

  void say(const sim::Bytes& message, Fields fields = {}) {
    car->send(message);
    capture.add(Capture::From::kHeadUnit, message, std::move(fields));
  }

  void hear(size_t bytes, Fields fields) {
    capture.add(Capture::From::kPhone, car->receiveBytes(bytes), std::move(fields));
  }

  void hearExtension(Fields fields) {
    const sim::Bytes header = car->receiveBytes(4);
    const sim::Bytes payload = car->receiveBytes(header[2] << 8 | header[3]);
    capture.add(Capture::From::kPhone, sim::join({header, payload}), std::move(fields));
  }

  void askForUpdate(Fields fields) {
    say(msg::updateRequest(false, {0, 0, 64, 36}));
    capture.add(Capture::From::kPhone, car->receive<sim::Update>().bytes, std::move(fields));
  }

  std::optional<sim::HeadUnit> car;
  Capture capture{Capture::Protocol::kVnc};
};

std::string repeated(const std::string& text, int times, const char* separator = "") {
  std::string all = text;
  while (--times > 0) all += separator + text;
  return all;
}

TEST_F(TsharkOnRfb, FindsTheValuesOfTheMirrorLinkMessages) {
  configure(sim::encoding::kRaw);
  say(msg::eventConfiguration({"de", "ch", "fr", "be", 0x8B, 0x08, 0x03, 0x08}),
      {{"vnc.mirrorlink_keyboard_country", "ch"},
       {"vnc.mirrorlink_ui_language", "fr"},
       {"vnc.mirrorlink_knob_keys", "0x0000008b"},
       {"vnc.mirrorlink_device_keys", "0x00000008"},
       {"vnc.mirrorlink_multimedia_keys", "0x00000003"}});
  hearExtension({{"vnc.mirrorlink_type", "5"},
                 {"vnc.mirrorlink_key_symbol_value_client", "0x30000203"},
                 {"vnc.mirrorlink_key_symbol_value_server", "0x00000000"}});
  say(msg::eventMappingRequest(0x30000203, 0x30000200), {{"vnc.mirrorlink_type", "6"}});
  hearExtension({{"vnc.mirrorlink_key_symbol_value_client", "0x30000203"},
                 {"vnc.mirrorlink_key_symbol_value_server", "0x30000200"}});

  say(msg::deviceStatusRequest(sim::status::on(sim::status::kNightMode)),
      {{"vnc.mirrorlink_device_status", "0x000000c0"}});
  hearExtension({{"vnc.mirrorlink_type", "11"}, {"vnc.mirrorlink_device_status", "0x100000c0"}});

  say(msg::touch({{1, 2, 0, 200}, {30, 20, 1, 100}}),
      {{"vnc.mirrorlink_touch_x", "1,30"},
       {"vnc.mirrorlink_touch_y", "2,20"},
       {"vnc.mirrorlink_touch_id", "0,1"},
       {"vnc.mirrorlink_touch_pressure", "200,100"}});
  say(msg::framebufferBlocking({1, 2, 3, 4}, 0x0A0B0C0D, 0x100),
      {{"vnc.mirrorlink_fb_block_x", "1"},
       {"vnc.mirrorlink_fb_block_height", "4"},
       {"vnc.mirrorlink_app_id", "0x0a0b0c0d"},
       {"vnc.mirrorlink_fb_block_reason", "0x0100"}});
  say(msg::audioBlocking(0x0A0B0C0D, 2),
      {{"vnc.mirrorlink_app_id", "0x0a0b0c0d"}, {"vnc.mirrorlink_audio_block_reason", "0x0002"}});

  say(msg::attestationRequest({}), {{"vnc.mirrorlink_type", "14"}});
  askForUpdate({});
  hearExtension({{"vnc.mirrorlink_type", "13"}, {"vnc.mirrorlink_length", "90"}});

  say(msg::byeBye());
  hearExtension({{"vnc.mirrorlink_type", "0"}, {"vnc.mirrorlink_length", "0"}});
}

TEST_F(TsharkOnRfb, FindsContextAndRawPixels) {
  configure(sim::encoding::kRaw);
  askForUpdate({{"vnc.fb_update_encoding_type", "-524,0"},
                {"vnc.fb_update_width", "64,64"},
                {"vnc.context_information_app_id", "0x0a0b0c0d"},
                {"vnc.context_information_app_trust_level", "0x0040"},
                {"vnc.context_information_content_trust_level", "0x0060"},
                {"vnc.context_information_app_category", "0x00050000"},
                {"vnc.context_information_content_category", "0x00000010"},
                {"vnc.context_information_content_rules", "0x00000000"},
                {"vnc.raw_pixel_data", repeated("99663300", 64 * 36)}});
}

TEST_F(TsharkOnRfb, FindsTheRunsOfSrle) {
  configure(sim::encoding::kSrle);
  const struct {
    sim::PixelLayout layout;
    const char* row;  // one packet: 64 pixels of the screen's colour
  } cases[] = {
      {sim::kXrgb8888, "9966333f"},
      {sim::kRgb565, "33333f"},
      {sim::kRgb555.inBigEndian(), "1f9993"},
      {sim::kRgb343, "b4fc"},
  };
  for (const auto& c : cases) {
    // tshark takes the size of a packet from this message alone, never from ServerInit.
    say(msg::setPixelFormat(c.layout), {{"vnc.client_depth", std::to_string(c.layout.depth)}});
    car->decoder().setLayout(c.layout);
    askForUpdate({{"vnc.fb_update_encoding_type", "-524,-525"},
                  {"vnc.slrle_run_num", repeated("1", 36, ",")},
                  {"vnc.slrle_run_data", repeated(c.row, 36, ",")}});
  }
}

TEST_F(TsharkOnRfb, FindsAnH264Frame) {
  configure(sim::encoding::kH264);
  sim::Screen::instance().pushH264({0, 0, 0, 1, 0x65, 0xAB}, 2);
  askForUpdate({{"vnc.h264_nbytes", "6"},
                {"vnc.h264_slice_type", "2"},
                {"vnc.h264_width", "64"},
                {"vnc.h264_height", "36"},
                {"vnc.h264_data", "0000000165ab"}});
}

using TsharkOnRtp = SystemTest;

TEST_F(TsharkOnRtp, FindsTheHeaderTheContextAndTheEndOfTheStream) {
  initAndStart();
  int category = 0x00030001;
  host.service().setAudioCtxtInfo(QEL_TRUE, &category, 0x0A0B0C0D, 1, QEL_FALSE);
  startPlayback();
  // One message that takes two packets, so that no clock has a say in their timestamps.
  sim::Samples signal(2 * 961, 0x0102);
  signal.back() = -2;
  audio.playback.send(sim::audio::mediaData(signal));
  audio.endStream();

  const struct {
    uint32_t framesLater;
    const char* marker;
    std::string payload;
  } packets[] = {{0, "0", repeated("0102", 2 * 960)}, {960, "0", "0102fffe"}, {10, "1", ""}};
  Capture capture(Capture::Protocol::kRtp);
  int sequence = 0;
  uint32_t start = 0;
  for (const auto& packet : packets) {
    const sim::Bytes datagram = carAudio.receiveDatagram();
    if (sequence == 0) start = sim::RtpPacket::decode(datagram).timestamp;
    capture.add(Capture::From::kPhone, datagram,
                {{"rtp.version", "2"},
                 {"rtp.p_type", "99"},
                 {"rtp.marker", packet.marker},
                 {"rtp.seq", std::to_string(sequence++)},
                 {"rtp.timestamp", std::to_string(start + packet.framesLater)},
                 {"rtp.ssrc", "0x00000000"},
                 {"rtp.ext.profile", "0x388c"},
                 {"rtp.hdr_ext", "0x0a0b0c0d,0x00030001"},
                 {"rtp.payload", packet.payload}});
  }
  capture.verify();
}

}  // namespace
