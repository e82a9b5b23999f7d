/*
 * Provides the cryptography for having a picture attested. A random session key goes to the phone
 * encrypted with its public key, and a random nonce goes along in the request. verifyAttestation()
 * then hashes the received update itself and recomputes the HMAC with the same session key, so the
 * caller must keep key, request and update until the response is in. Problems are reported through
 * fail().
 */
#include "Attestation.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <memory>

namespace sim {
namespace {

// Where the two hashed ranges of an update begin, whatever its rectangles are.
constexpr size_t kContextOffset = 4;
// Also ends the context range, which makes that range 32 bytes long: offsets 4 to 35.
constexpr size_t kContentOffset = 36;

Bytes sha256(const Bytes& data) {
  Bytes digest(SHA256_DIGEST_LENGTH);
  SHA256(data.data(), data.size(), digest.data());
  return digest;
}

Bytes hmacSha256(const SessionKey& key, const Bytes& data) {
  Bytes mac(SHA256_DIGEST_LENGTH);
  // HMAC() stores the length here. SHA-256 gives 32 bytes, the size mac already has, so it is not
  // read again.
  unsigned length = 0;
  if (!HMAC(EVP_sha256(), key.data(), key.size(), data.data(), data.size(), mac.data(), &length)) {
    fail("cannot compute an HMAC");
  }
  return mac;
}

}  // namespace

std::array<uint8_t, 16> randomBlock() {
  std::array<uint8_t, 16> block;
  if (RAND_bytes(block.data(), block.size()) != 1) fail("no random bytes to be had");
  return block;
}

Bytes encryptSessionKey(const SessionKey& key, const Bytes& publicKey) {
  // d2i_PUBKEY advances the pointer it is given, hence a separate variable.
  const uint8_t* der = publicKey.data();
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> rsa(
      d2i_PUBKEY(nullptr, &der, static_cast<long>(publicKey.size())), EVP_PKEY_free);
  if (!rsa) fail("the phone's public key cannot be read");

  const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new(rsa.get(), nullptr), EVP_PKEY_CTX_free);
  size_t length = EVP_PKEY_size(rsa.get());
  // An RSA ciphertext is as long as the modulus, so nothing has to be cut off: a 2048-bit key
  // turns the 16 bytes into 256.
  Bytes encrypted(length);
  if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_encrypt(context.get(), encrypted.data(), &length, key.data(), key.size()) != 1) {
    fail("cannot encrypt with the phone's public key");
  }
  return encrypted;
}

void verifyAttestation(const AttestationResponse& response, const AttestationRequest& request,
                       const Update& update, const SessionKey& key) {
  if (response.error != 0) fail("the attestation reports error ", response.error);
  // The flags must match exactly: attesting more than was wanted fails as well as attesting less.
  if (response.attested != request.wanted) {
    fail("the attestation has flags ", response.attested, " in place of ", request.wanted);
  }
  if (response.nonce != Bytes(request.nonce.begin(), request.nonce.end())) {
    fail("the attestation carries another nonce");
  }
  // A hash is compared just when its flag was requested.
  if ((request.wanted & attest::kContext) &&
      response.contextHash != sha256(slice(update.bytes, kContextOffset, kContentOffset))) {
    fail("the attested context is not the update's");
  }
  if ((request.wanted & attest::kContent) &&
      response.contentHash != sha256(slice(update.bytes, kContentOffset))) {
    fail("the attested content is not the update's");
  }
  if (response.signature != hmacSha256(key, response.signedInfo)) {
    fail("the attestation is not signed with the session key");
  }
}

}  // namespace sim
