/*
 * Checks how the service stores, resets and negotiates its configurations, and which of these
 * steps the host hears of. The tests drive the service directly, then compare its getters,
 * flattened to words, with the events that the host has collected. takeEvents() is also used to
 * drop events, so its place in a test matters. The two suite names are aliases of one fixture.
 */
#include "ServiceFixture.h"
#include "TestLog.h"
#include "TmExtMessages.h"

namespace {

using ServiceConfig = ServiceFixture;
using EventNegotiation = ServiceFixture;

constexpr TmEventConfig kServerEvents{"en",   "us",  "en",  "us",      0xEF,
                                      0xF7F7, 0x3FF, 0xC09, 0xFF010103};
constexpr TmEventConfig kClientEvents{"de",   "ch",  "fr",   "be",      0x11C,
                                      0x0FF0, 0x603, 0x1607, 0x0F020103};

// Relies on each code being terminated, which CodesAreTerminatedWhateverArrived checks.
std::string codesOf(const Service::EventConfig_Tag& c) {
  return std::string(c.i8_kbLangCode) + '/' + c.i8_kbCountryCode + '/' + c.i8_UILangCode + '/' +
         c.i8_UICountryCode;
}

// Knob, DeviceKey, MMKey, FKey, ITUKey, Touch and PressureMask.
Words capabilitiesOf(const Service::EventConfig_Tag& config) {
  // The first three words are the 12 bytes of the four codes, at 3 bytes each.
  const Words words = wordsOf(config);
  return {words.begin() + 3, words.end()};
}

TEST_F(ServiceConfig, TheDisplayIsKnownFromItsSettingToItsReset) {
  const TestLog log;
  // Eight zeros: an unset configuration reads as empty, and the log says so.
  EXPECT_EQ(wordsOf(service.getDisplayConfig()), Words(8));
  EXPECT_TRUE(log.contains(" getDisplayConfig : Not Valid"));

  const Words second = {576, 1024, 1024, 600, 154, 90, 700, 0};
  service.setDisplayConfig({450, 800, 800, 480, 133, 80, 900, 0});
  EXPECT_FALSE(log.contains("Getting Reset"));
  // Setting again without a reset is allowed. It replaces the values and leaves the log line that
  // the first setting did not.
  service.setDisplayConfig({576, 1024, 1024, 600, 154, 90, 700, 0});
  EXPECT_TRUE(log.contains(" setClientDisplayConfig : Getting Reset"));
  EXPECT_TRUE(service.isSetDisplayConfig());
  EXPECT_EQ(wordsOf(service.getDisplayConfig()), second);

  service.resetDisplayConfig();
  EXPECT_FALSE(service.isSetDisplayConfig());
  EXPECT_EQ(wordsOf(service.getDisplayConfig()), Words(8));
  // Each setting is one event with its values, and the reset is one without any.
  EXPECT_EQ(host.takeEvents(),
            (Events{{1, {450, 800, 800, 480, 133, 80, 900, 0}}, {1, second}, {1, {}}}));
}

TEST_F(ServiceConfig, ScalingValuesComeBackUnchangedUntilReset) {
  service.setServerScalingConfig(800, -2, 3);
  EXPECT_TRUE(service.isSetServerScalingConfig());
  EXPECT_EQ(wordsOf(service.getServerScalingConfig()), (Words{800, -2, 3}));

  service.resetServerScalingConfig();
  EXPECT_FALSE(service.isSetServerScalingConfig());
  EXPECT_EQ(wordsOf(service.getServerScalingConfig()), Words(3));
  EXPECT_EQ(host.takeEvents(), (Events{{3, {800, -2, 3}}, {3, {}}}));
}

TEST_F(ServiceConfig, ThePixelFormatKeepsItsSizesOnlyAndSurvivesAReset) {
  service.setPixelFormat({32, 24, 1, 1, 0xFF, 0x3F, 0x1F, 16, 8, 3});
  service.resetPixelFormat();

  // The first word holds 32 (0x20) and 24 (0x18) in its low bytes; the two ones that follow them
  // in the input are stored as zero. The next words hold the maxima 0xFF, 0x3F and 0x1F in 16 bits
  // each, and the shifts are zero. The reset sends the same words again.
  const Words stored = {0x00001820, 0x003F00FF, 0x0000001F};
  EXPECT_EQ(host.takeEvents(), (Events{{2, stored}, {2, stored}}));
  const PixelFormat format = service.getClientPixelFormat();
  EXPECT_EQ(wordsAt(&format, 12), stored);
  EXPECT_EQ(format.ui8_blueShift, 0);
}

TEST_F(ServiceConfig, TheHostHearsOfTheClientsEventsButNotOfTheServers) {
  service.setServerEventConfig(kServerEvents);
  EXPECT_TRUE(service.isSetServerEventConfig());
  service.setClientEventConfig(kClientEvents);
  EXPECT_TRUE(service.isSetClientEventConfig());
  service.resetServerEventConfig();
  service.resetClientEventConfig();
  EXPECT_FALSE(service.isSetServerEventConfig());
  EXPECT_FALSE(service.isSetClientEventConfig());

  // The reset clears the set flag, but the client's values can still be read. Its key
  // configuration 0x1607 is split into FKey 0x16 and ITUKey 1.
  const auto client = service.getClientEventConfig();
  EXPECT_EQ(codesOf(client), "de/ch/fr/be");
  EXPECT_EQ(capabilitiesOf(client), (Words{0x11C, 0x0FF0, 0x603, 0x16, 1, 2, 0x0F}));
  EXPECT_EQ(host.takeEvents(), (Events{{5, wordsOf(client)}, {5, {}}}));

  // Here the reset empties the codes, while the capabilities stay.
  const auto server = service.getServerEventConfig();
  EXPECT_EQ(codesOf(server), "///");
  EXPECT_EQ(capabilitiesOf(server), (Words{0xEF, 0xF7F7, 0x3FF, 0x0C, 1, 1, 0xFF}));
}

TEST_F(ServiceConfig, CodesAreTerminatedWhateverArrived) {
  // Fills the codes first, so that letters left over from an earlier setting would show up below.
  service.setClientEventConfig(kClientEvents);
  service.setClientEventConfig({{'a', 'b', 'c'}, {'d', 0, 'e'}, {0, 'f', 0}, "gh", 0, 0, 0, 0, 0});
  const auto client = service.getClientEventConfig();
  // Compares raw bytes, as a string comparison would stop at the first terminator. "abc" is cut to
  // "ab", and the 'e' and 'f' behind a terminator are wiped.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&client), 12),
            std::string("ab\0d\0\0\0\0\0gh\0", 12));
}

TEST_F(ServiceConfig, KeyEventListSupportIsTheClientsBitInPlace) {
  TmEventConfig config{};
  config.ui32_keyConfig = ~0U;
  service.setServerEventConfig(config);
  // The server's bit alone does not count.
  EXPECT_EQ(service.getKeyEventListSupport(), 0U);
  service.setClientEventConfig(config);
  // The bit comes back as 4, not as 1.
  EXPECT_EQ(service.getKeyEventListSupport(), 4U);
  config.ui32_keyConfig = ~4U;
  service.setClientEventConfig(config);
  EXPECT_EQ(service.getKeyEventListSupport(), 0U);
}

TEST_F(EventNegotiation, KeepsWhatBothSidesHave) {
  // Knob, DeviceKey, MMKey and FKey are the bits that both sides have: in the first case FKey is
  // 0x0C & 0x16 = 0x04. Touch is no such intersection: the server's 1 gives 2 with the client's 2,
  // and 1 with the client's 0. In the last case PressureMask is 0 although both sides have 0xFF.
  const struct {
    uint32_t keyConfig;
    uint32_t pointerTouch;
    Words common;
  } cases[] = {
      {0x1607, 0x0F020103, {0x0C, 0x07F0, 0x203, 0x04, 1, 2, 0x0F}},
      {0x0C06, 0xFF000102, {0x0C, 0x07F0, 0x203, 0x0C, 0, 1, 0xFF}},
      {0x0001, 0xFF020101, {0x0C, 0x07F0, 0x203, 0x00, 1, 1, 0x00}},  // a pointer, but no touch
  };
  service.setServerEventConfig(kServerEvents);
  for (const auto& c : cases) {
    TmEventConfig client = kClientEvents;
    client.ui32_keyConfig = c.keyConfig;
    client.ui32_pointerTouch = c.pointerTouch;
    service.setClientEventConfig(client);
    // Drops the event of the client's setting, so that the check below shows that negotiating
    // sends none of its own.
    host.takeEvents();

    service.setEventConfig();
    EXPECT_EQ(capabilitiesOf(service.getEventConfig()), c.common);
    // The codes are the client's, not the server's "en/us/en/us".
    EXPECT_EQ(codesOf(service.getEventConfig()), "de/ch/fr/be");
    EXPECT_EQ(host.takeEvents(), Events());
  }
}

TEST_F(EventNegotiation, ChangesNothingWhileASideIsMissing) {
  service.setClientEventConfig(kClientEvents);
  service.setEventConfig();
  EXPECT_FALSE(service.isSetEventConfig());

  service.setServerEventConfig(kServerEvents);
  service.setEventConfig();
  const Words negotiated = wordsOf(service.getEventConfig());

  service.resetClientEventConfig();
  // An empty server configuration would change the result if the negotiation still ran with the
  // client's old values.
  service.setServerEventConfig({});
  service.setEventConfig();
  EXPECT_TRUE(service.isSetEventConfig());
  EXPECT_EQ(wordsOf(service.getEventConfig()), negotiated);
}

}  // namespace
