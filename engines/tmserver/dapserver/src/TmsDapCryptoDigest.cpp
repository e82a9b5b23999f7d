#include <openssl/hmac.h>

#include <climits>

#include "CryptoObjects.h"
#include "Logging.h"
#include "TmsDapCrypto.h"

QEL_LOG_MODULE(QEL_MOD_ENGINE);

namespace {

// Returns the digest's length, or 0.
uint32_t digest(const EVP_MD* algorithm, const void* data, int len, uint8_t* out) {
  if (!out || len < 0 || (!data && len > 0)) return 0;
  const CryptoPtr<EVP_MD_CTX> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1) {
    QEL_ERROR("EVP_DigestInit_ex:failure");
    return 0;
  }
  if (EVP_DigestUpdate(context.get(), data, len) != 1) {
    QEL_ERROR("EVP_DigestUpdate:failure");
    return 0;
  }
  unsigned written = 0;
  return EVP_DigestFinal_ex(context.get(), out, &written) == 1 ? written : 0;
}

}  // namespace

int generateHMACSignature(const uint8_t* data, uint8_t dataLen, const uint8_t* key, uint32_t keyLen,
                          uint8_t* out) {
  if (!data || !key || !out || keyLen > INT_MAX) {
    QEL_ERROR("invalid args for generateHMACSignature function");
    return QEL_FAILURE;
  }
  unsigned written = 0;
  if (!HMAC(EVP_sha256(), key, static_cast<int>(keyLen), data, dataLen, out, &written)) {
    QEL_ERROR("HMAC failed");
    return QEL_FAILURE;
  }
  return QEL_SUCCESS;
}

int qel_sha_256(const void* data, int len, uint8_t* out, uint32_t) {
  return digest(EVP_sha256(), data, len, out) == kSha256Bytes ? QEL_SUCCESS : QEL_FAILURE;
}

uint32_t qel_sha1(const void* data, int len, uint8_t* out, uint32_t /*outLen*/) {
  return digest(EVP_sha1(), data, len, out);
}
