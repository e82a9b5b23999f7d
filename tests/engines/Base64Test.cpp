#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "QelBase64.h"

namespace {

using namespace std::string_literals;
using Codec = int (*)(uint8_t*, uint8_t*, int);

struct Output {
  int count;
  std::string written;  // every byte that the codec touched
};

// The input has its exact size, so that AddressSanitizer sees a read past its end.
Output run(Codec codec, const std::string& input) {
  constexpr char kUntouched = '~';
  std::vector<uint8_t> in(input.begin(), input.end());
  std::vector<uint8_t> out(input.size() * 2 + 8, kUntouched);
  const int count = codec(in.data(), out.data(), static_cast<int>(in.size()));
  while (!out.empty() && out.back() == kUntouched) out.pop_back();
  return {count, {out.begin(), out.end()}};
}

std::string result(Codec codec, const std::string& input) {
  const Output output = run(codec, input);
  EXPECT_GE(output.count, 0);
  return output.written.substr(0, output.count);
}

TEST(Base64, MatchesTheVectorsOfRfc4648) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\x14\xfb\x9c\x03\xd9\x7f", "FPucA9l/"},
      {"\x14\xfb\x9c\x03\xd9", "FPucA9k="},
      {"\xfb\xef\xbe", "++++"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(result(qel_base64_encode, bytes), text);
    EXPECT_EQ(result(qel_base64_decode, text), bytes);
  }
}

TEST(Base64, EndsOnlyAPaddedText) {
  EXPECT_EQ(result(qel_base64enc_buffer, "f"), "Zg==\r\n");
  EXPECT_EQ(run(qel_base64enc_buffer, "foo").written, "Zm9v");
  EXPECT_EQ(run(qel_base64_encode, "f").written, "Zg==\0\0"s);
  EXPECT_EQ(run(qel_base64_encode, "foo").written, "Zm9v");
}

TEST(Base64, DecodesLenientlyAndTerminates) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zg==\r\n", "f"},
      {"Zm9v\r\nYmFy\nYg==\r\n\r\n", "foobarb"},
      {"Zm9vYm", "foo"},  // a broken last group is dropped
      {"Zm9", ""},
      {"\r\n\r\n\r\n", ""},
      {"==\r\n", ""},  // padding without a group
      {"A!A\x80", "\x0f\xf0\xff"},
  };
  for (const auto& [text, bytes] : cases) {
    const Output output = run(qel_base64_decode, text);
    EXPECT_EQ(output.count, static_cast<int>(bytes.size())) << text;
    EXPECT_THAT(output.written, testing::StartsWith(bytes + '\0')) << text;
  }
}

TEST(Base64, IgnoresWhatLiesPastTheLength) {
  uint8_t text[] = "Zm9v\r\nYmFy";
  uint8_t out[8] = {};
  EXPECT_EQ(qel_base64dec_buffer(text, out, 5), 3);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "foo");
}

TEST(Base64, RefusesNullBuffersAndNegativeLengths) {
  uint8_t in[] = "Zm9v";
  uint8_t out[16];
  for (Codec codec :
       {qel_base64_encode, qel_base64enc_buffer, qel_base64_decode, qel_base64dec_buffer}) {
    EXPECT_EQ(codec(nullptr, out, 4), 0);
    EXPECT_EQ(codec(in, nullptr, 4), 0);
    EXPECT_EQ(codec(in, out, -4), 0);
  }
}

}  // namespace
