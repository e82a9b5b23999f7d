/*
 * Checks the SHA-1, SHA-256 and HMAC-SHA-256 functions against published answers and against
 * arguments they must refuse. The vector tests walk a table, let the function fill a buffer and
 * compare its hex text with the expected digest. Results are reported differently: qel_sha1
 * returns the digest's 20 bytes or 0 on failure, while the other two return 0 or -1.
 */
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "CryptoTestTools.h"
#include "TmsDapCrypto.h"

namespace {

TEST(Digest, MatchesTheVectorsOfFips180) {
  const struct {
    std::string message;
    const char* sha1;
    const char* sha256;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    const int length = static_cast<int>(c.message.size());
    // The buffers are exactly as long as the digests, so hex() yields 40 and 64 digits to compare.
    std::vector<uint8_t> sha1(20), sha256(32);
    EXPECT_EQ(qel_sha1(c.message.data(), length, sha1.data(), 0), 20U);
    EXPECT_EQ(hex(sha1), c.sha1);
    EXPECT_EQ(qel_sha_256(c.message.data(), length, sha256.data(), 0), 0);
    EXPECT_EQ(hex(sha256), c.sha256);
  }
}

TEST(Digest, FailsOnANegativeLengthOrANullBuffer) {
  uint8_t out[32];
  const struct {
    const char* data;
    int length;
    uint8_t* out;
  } cases[] = {{"abc", -1, out}, {"abc", 3, nullptr}, {nullptr, 3, out}};
  // Each row spoils one argument and keeps the other two valid, so a refusal has a single cause.
  for (const auto& c : cases) {
    EXPECT_EQ(qel_sha1(c.data, c.length, c.out, 20), 0U);
    EXPECT_EQ(qel_sha_256(c.data, c.length, c.out, 0), -1);
  }
}

TEST(Hmac, MatchesTheVectorsOfRfc4231) {
  const struct {
    std::string key;
    std::string data;
    const char* hmac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  // Taken by copy because bytesOf() needs a string that is not const, and the table is.
  for (auto c : cases) {
    std::vector<uint8_t> out(32);
    EXPECT_EQ(generateHMACSignature(bytesOf(c.data), c.data.size(), bytesOf(c.key), c.key.size(),
                                    out.data()),
              0);
    EXPECT_EQ(hex(out), c.hmac);
  }
}

TEST(Hmac, WritesNothingWithoutDataOrKey) {
  const uint8_t bytes[] = {1, 2, 3};
  // Starts as 32 zeros, so the check at the end shows whether a refused call wrote to it.
  std::vector<uint8_t> out(32);
  EXPECT_EQ(generateHMACSignature(nullptr, 3, bytes, 3, out.data()), -1);
  EXPECT_EQ(generateHMACSignature(bytes, 3, nullptr, 3, out.data()), -1);
  EXPECT_EQ(generateHMACSignature(bytes, 3, bytes, 3, nullptr), -1);
  EXPECT_THAT(out, testing::Each(0));
}

}  // namespace
