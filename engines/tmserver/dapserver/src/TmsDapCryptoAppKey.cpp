#include <cstring>
#include <mutex>

#include "AppKey.h"
#include "Logging.h"
#include "StaticMutex.h"
#include "TmsDapCrypto.h"

QEL_LOG_MODULE(QEL_MOD_ENGINE);

uint8_t* mVncAppPublicKeybuf = nullptr;
uint32_t mVncAppPublicKeybufLen = 0;
uint8_t* mVncAppPrivateKeybuf = nullptr;
uint32_t mVncAppPrivateKeybufLen = 0;

namespace {

constexpr int kKeyBits = 2048;
constexpr int kKeyCreated = 0;
constexpr int kKeyNotCreated = 1;

// Guards the four globals.
StaticMutex gKeyMutex;

CryptoPtr<RSA> generateKey() {
  CryptoPtr<RSA> key(RSA_new());
  if (!key) {
    QEL_INFO("RSA_new :failed");
    return nullptr;
  }
  const CryptoPtr<BIGNUM> exponent(BN_new());
  if (!exponent || BN_set_word(exponent.get(), RSA_F4) != 1) {
    QEL_INFO("BN_set_word :failed");
    return nullptr;
  }
  if (RSA_generate_key_ex(key.get(), kKeyBits, exponent.get(), nullptr) != 1) {
    QEL_INFO("RSA key generation failed");
    return nullptr;
  }
  return key;
}

void replaceHalf(uint8_t*& buffer, uint32_t& length, CryptoBuffer next) {
  const CryptoBuffer previous(buffer, length);
  length = next.size();
  buffer = next.release();
}

void replaceKey(CryptoBuffer publicHalf, CryptoBuffer privateHalf) {
  const std::lock_guard lock(gKeyMutex);
  replaceHalf(mVncAppPublicKeybuf, mVncAppPublicKeybufLen, std::move(publicHalf));
  replaceHalf(mVncAppPrivateKeybuf, mVncAppPrivateKeybufLen, std::move(privateHalf));
}

uint8_t* lendHalf(uint8_t* const& buffer, const uint32_t& length, uint32_t* outLen) {
  if (!outLen) return nullptr;
  const std::lock_guard lock(gKeyMutex);
  *outLen = length;
  return buffer;
}

}  // namespace

int createTMAppKey() {
  const CryptoPtr<RSA> key = generateKey();
  if (!key) return kKeyNotCreated;

  CryptoBuffer publicHalf = encodeDer(i2d_RSA_PUBKEY, key.get());
  if (publicHalf.empty()) {
    QEL_INFO("i2d_RSA_PUBKEY failed");
    return kKeyNotCreated;
  }
  CryptoBuffer privateHalf = encodeDer(i2d_RSAPrivateKey, key.get());
  if (privateHalf.empty()) {
    QEL_INFO("i2d_RSAPrivateKey failed");
    return kKeyNotCreated;
  }

  QEL_INFO("vnc application public key length is %d", publicHalf.size());
  replaceKey(std::move(publicHalf), std::move(privateHalf));
  return kKeyCreated;
}

uint8_t* getVncAppPublicKey(uint32_t* outLen) {
  return lendHalf(mVncAppPublicKeybuf, mVncAppPublicKeybufLen, outLen);
}

uint8_t* getVncAppPrivateKey(uint32_t* outLen) {
  return lendHalf(mVncAppPrivateKeybuf, mVncAppPrivateKeybufLen, outLen);
}

void deleteCryptoBuffers() { replaceKey({}, {}); }

CryptoBuffer copyVncAppPrivateKey() {
  const std::lock_guard lock(gKeyMutex);
  CryptoBuffer copy(mVncAppPrivateKeybufLen);
  if (!copy.empty()) std::memcpy(copy.data(), mVncAppPrivateKeybuf, copy.size());
  return copy;
}
