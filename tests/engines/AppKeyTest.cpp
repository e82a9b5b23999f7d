#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "AppKey.h"
#include "CryptoTestTools.h"
#include "TestLog.h"
#include "TmsDapCrypto.h"

// This program is linked so that the library's calls of malloc() come here.
static std::atomic<int> gAllocationsUntilFailure{-1};

extern "C" void* __real_malloc(size_t size);
extern "C" void* __wrap_malloc(size_t size) {
  if (gAllocationsUntilFailure >= 0 && gAllocationsUntilFailure-- == 0) return nullptr;
  return __real_malloc(size);
}

namespace {

using testing::HasSubstr;

std::string half(uint8_t* (*getter)(uint32_t*)) {
  uint32_t length = 1;
  const uint8_t* const buffer = getter(&length);
  EXPECT_EQ(buffer == nullptr, length == 0);
  return {buffer, buffer + length};
}

std::pair<std::string, std::string> keyPair() {
  return {half(getVncAppPublicKey), half(getVncAppPrivateKey)};
}

class AppKey : public testing::Test {
  void TearDown() override { deleteCryptoBuffers(); }
};

TEST_F(AppKey, IsAMatchingRsaPairThatOpensslReadsAsPem) {
  TestLog log(TestLog::kAll);
  ASSERT_EQ(createTMAppKey(), 0);
  auto [publicHalf, privateHalf] = keyPair();
  save("key.pem",
       bufferFrom(convertDerPvkBufToPemPvkBuf, bytesOf(privateHalf), privateHalf.size()));

  EXPECT_THAT(
      openssl("rsa -in key.pem -check -noout -text"),
      AllOf(HasSubstr("(2048 bit"), HasSubstr("publicExponent: 65537"), HasSubstr("key ok")));
  EXPECT_EQ(openssl("rsa -in key.pem -pubout -outform DER"), publicHalf);
  EXPECT_EQ(openssl("rsa -in key.pem -traditional -outform DER"), privateHalf);
  EXPECT_THAT(log.lines.take(),
              ElementsAre(Field(&TestLog::Line::text, HasSubstr("public key length is 294"))));
}

TEST_F(AppKey, IsLentUntilItIsReplacedOrDeleted) {
  const auto none = keyPair();
  EXPECT_THAT(none, testing::Pair("", ""));

  ASSERT_EQ(createTMAppKey(), 0);
  const auto first = keyPair();
  uint32_t length = 0;
  EXPECT_EQ(getVncAppPublicKey(&length), mVncAppPublicKeybuf);
  EXPECT_EQ(length, mVncAppPublicKeybufLen);
  EXPECT_EQ(getVncAppPrivateKey(&length), mVncAppPrivateKeybuf);
  EXPECT_EQ(length, mVncAppPrivateKeybufLen);
  EXPECT_EQ(getVncAppPrivateKey(nullptr), nullptr);

  ASSERT_EQ(createTMAppKey(), 0);
  EXPECT_THAT(keyPair(), testing::Pair(testing::Ne(first.first), testing::Ne(first.second)));

  deleteCryptoBuffers();
  EXPECT_EQ(keyPair(), none);
  EXPECT_TRUE(copyVncAppPrivateKey().empty());
}

TEST_F(AppKey, StaysWholeWhenEitherHalfCannotBeAllocated) {
  ASSERT_EQ(createTMAppKey(), 0);
  const auto before = keyPair();
  for (const int allocations : {0, 1}) {
    gAllocationsUntilFailure = allocations;
    EXPECT_EQ(createTMAppKey(), 1);
    EXPECT_EQ(keyPair(), before);
  }
}

TEST_F(AppKey, IsCopiedWholeWhileTheHostDeletesIt) {
  ASSERT_EQ(createTMAppKey(), 0);
  const std::string key = half(getVncAppPrivateKey);
  sim::Monitor<bool> copying;
  std::thread reader([&] {
    copying.set(true);
    for (auto copy = copyVncAppPrivateKey(); !copy.empty(); copy = copyVncAppPrivateKey()) {
      ASSERT_EQ(std::string(copy.data(), copy.data() + copy.size()), key);
    }
  });
  EXPECT_TRUE(copying.waitFor(true));
  deleteCryptoBuffers();
  reader.join();
}

}  // namespace
