#pragma once

#include <cstdint>

#include "QelTypes.h"

// Keys, certificates, digests and the application key, for the host. Any thread may call.
//
// Unless its comment says otherwise, a function that returns a pointer returns null on failure, and
// the result is the caller's: free() a buffer, close_Key() a key, close_Certificate() a
// certificate. A length that is passed by pointer is required, and is 0 after a failure.

// As OpenSSL and BoringSSL declare them.
using BIO = struct bio_st;
using EVP_PKEY = struct evp_pkey_st;
using X509 = struct x509_st;

enum eSecFileFormat : int {
  SEC_FILE_FORMAT_PEM = 0,
  SEC_FILE_FORMAT_DER = 1,
  SEC_FILE_FORMAT_UNKNOWN = 2,
};

struct TmCreateNewCertParams {
  X509* caCert;
  EVP_PKEY* caKey;
  EVP_PKEY* subjectKey;
  char* commonName;  // 1 to 64 characters
  char* startDate;   // only logged: the validity is that of caCert
  char* endDate;     // likewise
  long serial;
};

struct TmMakeCertParams {
  char* caKeyPath;             // PEM
  char* caKeyPassword;         // may be null
  char* caCertPath;            // PEM or DER
  char* subjectPublicKeyPath;  // PEM
  char* commonName;
  eSecFileFormat outFormat;
};

static_assert(sizeof(TmCreateNewCertParams) == 56 && sizeof(TmMakeCertParams) == 48);

inline constexpr uint32_t kFileWriteFailed = 0xFFFFFFFF;
inline constexpr uint32_t kSha1Bytes = 20;
inline constexpr uint32_t kSha256Bytes = 32;

// Files and buffers

extern "C" {
// The whole file, not terminated. An empty file is a failure.
QEL_EXPORT uint8_t* read_file_buff(const char* path, uint32_t* len);
// Replaces the file. Returns `len`, or kFileWriteFailed.
QEL_EXPORT uint32_t write_file_buff(const char* path, uint8_t* buf, uint32_t len);
// A memory BIO with a copy of the buffer, for the caller to BIO_free().
QEL_EXPORT BIO* set_BIO_from_buf(void* buf, uint32_t len);
}

// Keys. They are read as PEM; a password may be null.

// Gives the crypto library as much of the text `password` as fits, and returns its length.
QEL_EXPORT int password_callback(char* buf, int size, int rwflag, void* password);
QEL_EXPORT EVP_PKEY* read_private_key(const uint8_t* buf, uint32_t len, const char* password);
QEL_EXPORT EVP_PKEY* open_privateKey(const char* path, const char* password);
QEL_EXPORT EVP_PKEY* read_public_key(const uint8_t* buf, uint32_t len, const char* password);
QEL_EXPORT EVP_PKEY* open_publicKey(const char* path, const char* password);
QEL_EXPORT void close_Key(EVP_PKEY* key);

// Wraps a DER PKCS#1 private key as PEM. The text is terminated, and has no final newline.
extern "C" QEL_EXPORT char* convertDerPvkBufToPemPvkBuf(const uint8_t* der, uint32_t len,
                                                        uint32_t* outLen);

// Certificates

QEL_EXPORT X509* read_certificate(uint8_t* buf, uint32_t len, eSecFileFormat format);
QEL_EXPORT X509* open_certificate(const char* path, eSecFileFormat format);
QEL_EXPORT void close_Certificate(X509* cert);
// The buffer has a terminator, which `len` does not count.
QEL_EXPORT uint8_t* write_certificate(X509* cert, uint32_t* len, eSecFileFormat format);
// Returns the bytes written, 0 when the certificate cannot be encoded, or kFileWriteFailed.
QEL_EXPORT uint32_t write_certificate_to_file(X509* cert, const char* path, eSecFileFormat format);

extern "C" {
QEL_EXPORT eSecFileFormat get_certificate_format(const char* path);
QEL_EXPORT bool isCertificateInDERFormat(void* buf, uint32_t len);
QEL_EXPORT bool isCertificateInPEMFormat(void* buf, uint32_t len);
QEL_EXPORT uint8_t* convertPemBufToDerBuf(const char* pem, uint32_t len, uint32_t* outLen);
// Writes the SHA-256 of the certificate's DER SubjectPublicKeyInfo to `out`, and returns `out`.
QEL_EXPORT uint8_t* calculateHashOfPubKey(const char* certPath, uint8_t* out, uint32_t* outLen);
}

// Issuing. Certificates are signed with SHA-1 and valid for as long as the issuer's.

// Marks `cert` as that of an attestation key, and not of a CA. Returns 1, or -1.
QEL_EXPORT int add_X509v3_extensions(X509* cert);
QEL_EXPORT X509* createNewCertificate(TmCreateNewCertParams* params);
// Issues from files, with serial number 1, and encodes as write_certificate() does.
extern "C" QEL_EXPORT uint8_t* makeCertificate(TmMakeCertParams* params, uint32_t* outLen);

// The application key: an RSA-2048 pair, to whose public half a head unit encrypts the session key
// of its content attestation.

extern "C" {
// Null and 0 while there is no key. The buffers stay the library's, and last until the host next
// calls createTMAppKey() or deleteCryptoBuffers().
QEL_EXPORT extern uint8_t* mVncAppPublicKeybuf;  // DER SubjectPublicKeyInfo
QEL_EXPORT extern uint32_t mVncAppPublicKeybufLen;
QEL_EXPORT extern uint8_t* mVncAppPrivateKeybuf;  // DER PKCS#1
QEL_EXPORT extern uint32_t mVncAppPrivateKeybufLen;

// Makes a new pair and returns 0, or returns 1 and leaves the old pair in place.
QEL_EXPORT int createTMAppKey();
// These return the buffers above, not copies.
QEL_EXPORT uint8_t* getVncAppPublicKey(uint32_t* outLen);
QEL_EXPORT uint8_t* getVncAppPrivateKey(uint32_t* outLen);
QEL_EXPORT void deleteCryptoBuffers();
}

// Digests

extern "C" {
// HMAC-SHA-256: kSha256Bytes into `out`. Returns 0, or -1.
QEL_EXPORT int generateHMACSignature(const uint8_t* data, uint8_t dataLen, const uint8_t* key,
                                     uint32_t keyLen, uint8_t* out);
// kSha256Bytes into `out`. Returns 0, or -1. The last argument is not used.
QEL_EXPORT int qel_sha_256(const void* data, int len, uint8_t* out, uint32_t);
// kSha1Bytes into `out`. Returns that count, or 0. `outLen` is not used.
QEL_EXPORT uint32_t qel_sha1(const void* data, int len, uint8_t* out, uint32_t outLen);
}
