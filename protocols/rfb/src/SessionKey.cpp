#include "SessionKey.h"

#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <array>

#include "AppKey.h"
#include "CryptoObjects.h"
#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr size_t kKeyBytes = TMContentAttReq::kSessionKeyBytes;

// A padded block is 00 02, bytes that are not 00, 00 and the key.
constexpr uint8_t kEncryptionBlockType = 2;
constexpr size_t kKeyOffset = kEncryptedSessionKeyBytes - kKeyBytes;
constexpr size_t kSeparatorOffset = kKeyOffset - 1;

template <size_t kSize>
struct Secret : std::array<uint8_t, kSize> {
  ~Secret() { OPENSSL_cleanse(this->data(), kSize); }
};

using PaddedBlock = Secret<kEncryptedSessionKeyBytes>;
using Hmac = Secret<SHA256_DIGEST_LENGTH>;

// 0xFF for 0, otherwise 0. The volatile keeps the compiler from making a branch of it.
uint8_t maskIfZero(uint8_t value) {
  const volatile uint8_t mask = static_cast<uint8_t>((value - 1U) >> 8);
  return mask;
}

// Looks at every byte, whatever it has found so far.
uint8_t maskIfHoldsKey(const PaddedBlock& padded) {
  uint8_t faults = padded[0] | (padded[1] ^ kEncryptionBlockType) | padded[kSeparatorOffset];
  for (size_t i = 2; i < kSeparatorOffset; ++i) faults |= maskIfZero(padded[i]);
  return maskIfZero(faults);
}

bool deriveSubstitute(const CryptoBuffer& privateKey, const uint8_t* block, Hmac& substitute) {
  uint8_t digest[SHA256_DIGEST_LENGTH];
  return SHA256(block, kEncryptedSessionKeyBytes, digest) &&
         HMAC(EVP_sha256(), privateKey.data(), privateKey.size(), digest, sizeof digest,
              substitute.data(), nullptr);
}

// The padding is left on and checked here, because crypto libraries differ in what they make of a
// bad one: some fail, and some make up a text of their own. Without padding, this fails only for
// reasons that anyone can see, such as a block above the modulus.
bool decryptRaw(RSA* rsa, const uint8_t* block, PaddedBlock& padded) {
  constexpr int kBlockBytes = kEncryptedSessionKeyBytes;
  return static_cast<int>(RSA_size(rsa)) == kBlockBytes &&
         RSA_private_decrypt(kBlockBytes, block, padded.data(), rsa, RSA_NO_PADDING) == kBlockBytes;
}

}  // namespace

bool decryptSessionKey(const uint8_t* block, uint8_t (&key)[kKeyBytes]) {
  const CryptoBuffer privateKey = copyVncAppPrivateKey();
  QEL_INFO("TMExtMsgParser:app_privatekey_buf_len: %d", privateKey.size());
  if (privateKey.empty()) return false;

  const uint8_t* der = privateKey.data();
  const CryptoPtr<RSA> rsa(d2i_RSAPrivateKey(nullptr, &der, privateKey.size()));
  if (!rsa) {
    QEL_ERROR("TMExtMsgParser:d2i_RSAPrivateKey error");
    return false;
  }

  Hmac substitute{};
  if (!deriveSubstitute(privateKey, block, substitute)) {
    QEL_ERROR("TMExtMsgParser:HMAC error");
    return false;
  }

  PaddedBlock padded{};
  const bool decrypted = decryptRaw(rsa.get(), block, padded);
  QEL_INFO("RSA_private_decrypt:                                decryptedSessionKeyLen = %d",
           decrypted ? static_cast<int>(kKeyBytes) : -1);

  const uint8_t genuine = decrypted ? maskIfHoldsKey(padded) : 0;
  for (size_t i = 0; i < kKeyBytes; ++i) {
    key[i] = (padded[kKeyOffset + i] & genuine) | (substitute[i] & ~genuine);
  }
  return true;
}
