#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

// Owners for the crypto library's objects.

struct CryptoDeleter {
  void operator()(BIGNUM* number) const { BN_free(number); }
  void operator()(BIO* bio) const { BIO_free(bio); }
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(RSA* key) const { RSA_free(key); }
  void operator()(X509* certificate) const { X509_free(certificate); }
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

template <typename T>
using CryptoPtr = std::unique_ptr<T, CryptoDeleter>;

// Bytes from malloc(), so that they can be handed to the host. They may be a key, and are wiped
// before they are freed.
class CryptoBuffer {
 public:
  CryptoBuffer() = default;
  // Empty when there is no memory.
  explicit CryptoBuffer(uint32_t size)
      : CryptoBuffer(size > 0 ? static_cast<uint8_t*>(std::malloc(size)) : nullptr, size) {}
  // Takes `data` over.
  CryptoBuffer(uint8_t* data, uint32_t size) : mData(data), mSize(data ? size : 0) {}

  CryptoBuffer(CryptoBuffer&& other) noexcept { swap(other); }
  CryptoBuffer& operator=(CryptoBuffer&& other) noexcept {
    swap(other);
    return *this;
  }

  ~CryptoBuffer() {
    if (mData) OPENSSL_cleanse(mData, mSize);
    std::free(mData);
  }

  uint8_t* data() const { return mData; }
  uint32_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }

  // The caller is to free() the result.
  [[nodiscard]] uint8_t* release() {
    mSize = 0;
    return std::exchange(mData, nullptr);
  }

 private:
  void swap(CryptoBuffer& other) {
    std::swap(mData, other.mData);
    std::swap(mSize, other.mSize);
  }

  uint8_t* mData = nullptr;
  uint32_t mSize = 0;
};

// The DER form of `object`, by one of the crypto library's i2d functions. Empty on failure.
template <typename Encoder, typename Object>
CryptoBuffer encodeDer(Encoder encode, Object* object) {
  const int size = encode(object, nullptr);
  if (size < 1) return {};
  CryptoBuffer der(size);
  uint8_t* cursor = der.data();
  if (der.empty() || encode(object, &cursor) != size) return {};
  return der;
}
