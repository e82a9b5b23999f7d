#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <atomic>
#include <set>
#include <thread>

#include "CodecFixture.h"
#include "CryptoObjects.h"
#include "TestLog.h"
#include "TmsDapCrypto.h"

namespace {

class SessionKey : public CodecFixture {
 protected:
  void SetUp() override { ASSERT_EQ(createTMAppKey(), 0); }
  void TearDown() override { deleteCryptoBuffers(); }

  static Bytes encrypt(const Bytes& plain, int padding = RSA_PKCS1_PADDING) {
    const uint8_t* der = mVncAppPublicKeybuf;
    const CryptoPtr<RSA> rsa(d2i_RSA_PUBKEY(nullptr, &der, mVncAppPublicKeybufLen));
    Bytes block(256);
    EXPECT_EQ(RSA_public_encrypt(plain.size(), plain.data(), block.data(), rsa.get(), padding),
              256);
    return block;
  }

  // The key, padded by hand and with one byte overwritten.
  Bytes encryptWith(size_t offset, uint8_t value) const {
    Bytes padded = hex("00 02") + Bytes(237, 0x5A) + hex("00") + key;
    padded[offset] = value;
    return encrypt(padded, RSA_NO_PADDING);
  }

  static Bytes substituteFor(const Bytes& block) {
    Bytes digest(SHA256_DIGEST_LENGTH);
    Bytes mac(SHA256_DIGEST_LENGTH);
    SHA256(block.data(), block.size(), digest.data());
    HMAC(EVP_sha256(), mVncAppPrivateKeybuf, mVncAppPrivateKeybufLen, digest.data(), digest.size(),
         mac.data(), nullptr);
    return firstBytes(mac, 16);
  }

  // Sends the block in a request, always into the same record. Empty when that then has no key.
  Bytes keyFrom(const Bytes& block) {
    const Bytes request = hex("80 0E 0114") + Bytes(16, 0x4E) + hex("0007 01 01") + block;
    EXPECT_EQ(parse(TM_CONTENT_ATTESTATION_RQST, request, &mRecord), 280);
    if (!mRecord.ui8_sessionKeyFlag) return {};
    return {std::begin(mRecord.ui8_sessionKey), std::end(mRecord.ui8_sessionKey)};
  }

  const Bytes key = hex("00 91 A2 B3 00 D5 E6 F7 08 19 2A 3B 4C 5D 6E 00");

 private:
  TMContentAttReq mRecord{};
};

TEST_F(SessionKey, ABlockWithoutOneYieldsAKeyThatOnlyThePhoneKnows) {
  const struct {
    const char* what;
    Bytes block;
  } cases[] = {
      {"15 bytes", encrypt(Bytes(15, 7))},
      {"17 bytes", encrypt(Bytes(17, 7))},
      {"245 bytes", encrypt(Bytes(245, 7))},
      {"no leading zero", encryptWith(0, 1)},
      {"a signature's padding", encryptWith(1, 1)},
      {"zero at the start of the padding", encryptWith(2, 0)},
      {"zero at the end of the padding", encryptWith(238, 0)},
      {"no separator", encryptWith(239, 0x80)},
      {"all zeros", Bytes(256, 0)},
      {"above the modulus", Bytes(256, 0xFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keyFrom(encrypt(key)), key);
    EXPECT_EQ(keyFrom(c.block), substituteFor(c.block));
  }
  EXPECT_EQ(keyFrom(encryptWith(100, 0x80)), key);
}

TEST_F(SessionKey, TheLogIsTheSameWhateverTheKeyAndThePadding) {
  TestLog log(TestLog::kAll);
  const auto linesFor = [&](const Bytes& block) {
    keyFrom(block);
    std::vector<std::string> texts;
    for (const auto& line : log.lines.take()) texts.push_back(line.text);
    return texts;
  };
  const auto genuine = linesFor(encrypt(key));
  EXPECT_THAT(genuine, testing::Contains(testing::HasSubstr("decryptedSessionKeyLen = 16")));
  EXPECT_EQ(linesFor(encrypt(Bytes(16, 0x77))), genuine);
  EXPECT_EQ(linesFor(encrypt(Bytes(17, 0x77))), genuine);
  EXPECT_EQ(linesFor(encryptWith(1, 3)), genuine);
}

TEST_F(SessionKey, ThereIsNoneWithoutAUsableApplicationKey) {
  const Bytes block = encrypt(key);
  const TestLog log;
  ASSERT_EQ(keyFrom(block), key);

  mVncAppPrivateKeybuf[0] ^= 0xFF;
  EXPECT_EQ(keyFrom(block), Bytes());
  EXPECT_TRUE(log.contains("TMExtMsgParser:d2i_RSAPrivateKey error"));

  deleteCryptoBuffers();
  EXPECT_EQ(keyFrom(block), Bytes());
  EXPECT_EQ(log.count("No session Key included"), 2U);
}

TEST_F(SessionKey, TheHostMayReplaceTheApplicationKeyMeanwhile) {
  const Bytes block = encrypt(key);
  std::atomic<bool> replaced{false};
  std::thread host([&] {
    deleteCryptoBuffers();
    EXPECT_EQ(createTMAppKey(), 0);
    replaced = true;
  });
  std::set<Bytes> seen;
  while (!replaced) seen.insert(keyFrom(block));
  host.join();

  EXPECT_THAT(seen, testing::IsSubsetOf({key, Bytes(), substituteFor(block)}));
  EXPECT_EQ(keyFrom(block), substituteFor(block));
}

}  // namespace
