#include "TmsDapCrypto.h"

#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "CryptoObjects.h"
#include "Logging.h"
#include "QelBase64.h"

QEL_LOG_MODULE(QEL_MOD_ENGINE);

namespace {

constexpr std::string_view kPemKeyBegin = "-----BEGIN RSA PRIVATE KEY-----\n";
constexpr std::string_view kPemKeyEnd = "-----END RSA PRIVATE KEY-----";
constexpr uint32_t kPemLineChars = 64;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Gives the buffer to the host, with its length.
uint8_t* handOver(CryptoBuffer buffer, uint32_t* len) {
  *len = buffer.size();
  return buffer.release();
}

CryptoBuffer readFile(const char* path) {
  if (!path) {
    QEL_ERROR("read_file_buff: invalid FileName");
    return {};
  }
  const File file(std::fopen(path, "rbe"));
  if (!file) {
    QEL_ERROR("read_file_buff: file not found %s\n", path);
    return {};
  }
  struct stat status {};
  if (fstat(fileno(file.get()), &status) != 0 || status.st_size > UINT32_MAX) return {};
  CryptoBuffer contents(status.st_size);
  if (contents.empty() || std::fread(contents.data(), contents.size(), 1, file.get()) != 1) {
    return {};
  }
  return contents;
}

CryptoPtr<BIO> bioOf(const void* buf, uint32_t len) {
  CryptoPtr<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio) {
    QEL_ERROR("BIO creation failed\n");
    return nullptr;
  }
  const int written = buf && len <= INT_MAX ? BIO_write(bio.get(), buf, static_cast<int>(len)) : -1;
  if (written <= 0) {
    QEL_ERROR("BIO write failed %d\n", written);
    return nullptr;
  }
  return bio;
}

// `format` is PEM or DER.
CryptoPtr<X509> decodeCertificate(BIO* bio, eSecFileFormat format) {
  // Without a callback, a block that claims to be encrypted would prompt on the terminal.
  return CryptoPtr<X509>(format == SEC_FILE_FORMAT_DER
                             ? d2i_X509_bio(bio, nullptr)
                             : PEM_read_bio_X509(bio, nullptr, password_callback, nullptr));
}

CryptoPtr<X509> tryCertificate(const void* buf, uint32_t len, eSecFileFormat format) {
  if (!buf) return nullptr;
  const CryptoPtr<BIO> bio = bioOf(buf, len);
  return bio ? decodeCertificate(bio.get(), format) : nullptr;
}

CryptoBuffer encodePublicKey(X509* cert) {
  const CryptoPtr<EVP_PKEY> key(X509_get_pubkey(cert));
  return key ? encodeDer(i2d_PUBKEY, key.get()) : CryptoBuffer();
}

int encodeCertificate(BIO* bio, X509* cert, eSecFileFormat format) {
  switch (format) {
    case SEC_FILE_FORMAT_DER:
      return i2d_X509_bio(bio, cert);
    case SEC_FILE_FORMAT_PEM:
      return PEM_write_bio_X509(bio, cert);
    default:
      return 0;
  }
}

}  // namespace

uint8_t* read_file_buff(const char* path, uint32_t* len) {
  return len ? handOver(readFile(path), len) : nullptr;
}

uint32_t write_file_buff(const char* path, uint8_t* buf, uint32_t len) {
  if (!path) {
    QEL_ERROR("write_file_buff: invalid FileName");
    return kFileWriteFailed;
  }
  if (!buf) return kFileWriteFailed;
  File file(std::fopen(path, "wbe"));
  if (!file) {
    QEL_ERROR("write_file_buff: file open failed %s\n", path);
    return kFileWriteFailed;
  }
  // A full disk may show only when the last bytes are flushed.
  if (std::fwrite(buf, 1, len, file.get()) != len || std::fclose(file.release()) != 0) {
    QEL_ERROR("write_file_buff: file write failed %s\n", path);
    return kFileWriteFailed;
  }
  return len;
}

BIO* set_BIO_from_buf(void* buf, uint32_t len) { return bioOf(buf, len).release(); }

int password_callback(char* buf, int size, int /*rwflag*/, void* password) {
  if (!buf || size <= 0) return 0;
  const std::string_view text = password ? static_cast<const char*>(password) : "";
  const size_t length = text.copy(buf, size - 1);
  buf[length] = '\0';
  return static_cast<int>(length);
}

EVP_PKEY* read_private_key(const uint8_t* buf, uint32_t len, const char* password) {
  const CryptoPtr<BIO> bio = bioOf(buf, len);
  if (!bio) {
    QEL_ERROR("read_private_key: bio failed\n");
    return nullptr;
  }
  EVP_PKEY* key =
      PEM_read_bio_PrivateKey(bio.get(), nullptr, password_callback, const_cast<char*>(password));
  if (!key) QEL_ERROR("read_private_key: parse failed\n");
  return key;
}

EVP_PKEY* open_privateKey(const char* path, const char* password) {
  const CryptoBuffer file = readFile(path);
  if (file.empty()) {
    QEL_ERROR("Error reading Private key File\n");
    return nullptr;
  }
  EVP_PKEY* key = read_private_key(file.data(), file.size(), password);
  if (!key) QEL_ERROR("Error parsing Private key File\n");
  return key;
}

EVP_PKEY* read_public_key(const uint8_t* buf, uint32_t len, const char* password) {
  const CryptoPtr<BIO> bio = bioOf(buf, len);
  if (!bio) {
    QEL_ERROR("read_public_key: bio failed\n");
    return nullptr;
  }
  EVP_PKEY* key =
      PEM_read_bio_PUBKEY(bio.get(), nullptr, password_callback, const_cast<char*>(password));
  if (!key) QEL_ERROR("read_public_key: parse failed\n");
  return key;
}

EVP_PKEY* open_publicKey(const char* path, const char* password) {
  const CryptoBuffer file = readFile(path);
  if (file.empty()) {
    QEL_ERROR("Error reading Public key File\n");
    return nullptr;
  }
  EVP_PKEY* key = read_public_key(file.data(), file.size(), password);
  if (!key) QEL_ERROR("Error parsing Public key File\n");
  return key;
}

void close_Key(EVP_PKEY* key) { EVP_PKEY_free(key); }

char* convertDerPvkBufToPemPvkBuf(const uint8_t* der, uint32_t len, uint32_t* outLen) {
  if (!outLen) return nullptr;
  *outLen = 0;
  if (!der || len > INT_MAX / 2) return nullptr;

  // Room for a padded last group and what the encoder writes after it.
  const CryptoBuffer base64(len / 3 * 4 + 6);
  if (base64.empty()) return nullptr;
  const uint32_t chars =
      qel_base64_encode(const_cast<uint8_t*>(der), base64.data(), static_cast<int>(len));

  const uint32_t lines = (chars + kPemLineChars - 1) / kPemLineChars;
  CryptoBuffer pem(kPemKeyBegin.size() + chars + lines + kPemKeyEnd.size() + 1);
  if (pem.empty()) return nullptr;
  uint8_t* out = std::copy(kPemKeyBegin.begin(), kPemKeyBegin.end(), pem.data());
  for (uint32_t done = 0; done < chars; done += kPemLineChars) {
    out = std::copy_n(base64.data() + done, std::min(chars - done, kPemLineChars), out);
    *out++ = '\n';
  }
  *std::copy(kPemKeyEnd.begin(), kPemKeyEnd.end(), out) = '\0';

  *outLen = pem.size() - 1;
  return reinterpret_cast<char*>(pem.release());
}

X509* read_certificate(uint8_t* buf, uint32_t len, eSecFileFormat format) {
  if (format != SEC_FILE_FORMAT_PEM && format != SEC_FILE_FORMAT_DER) {
    QEL_ERROR("read_certificate: unknown format\n");
    return nullptr;
  }
  const CryptoPtr<BIO> bio = bioOf(buf, len);
  if (!bio) {
    QEL_ERROR("read_certificate: bio failed\n");
    return nullptr;
  }
  CryptoPtr<X509> cert = decodeCertificate(bio.get(), format);
  if (!cert) QEL_ERROR("read_certificate: parse failed\n");
  return cert.release();
}

X509* open_certificate(const char* path, eSecFileFormat format) {
  const CryptoBuffer file = readFile(path);
  if (file.empty()) {
    QEL_ERROR("Error reading Certificate File\n");
    return nullptr;
  }
  X509* cert = read_certificate(file.data(), file.size(), format);
  if (!cert) QEL_ERROR("Error parsing Certificate File\n");
  return cert;
}

void close_Certificate(X509* cert) { X509_free(cert); }

uint8_t* write_certificate(X509* cert, uint32_t* len, eSecFileFormat format) {
  if (!len) return nullptr;
  *len = 0;
  if (!cert) {
    QEL_ERROR("write_certificate: cer is NULL\n");
    return nullptr;
  }
  const CryptoPtr<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio) {
    QEL_ERROR("write_certificate:BIO creation failed\n");
    return nullptr;
  }
  const int status = encodeCertificate(bio.get(), cert, format);
  if (status != 1) QEL_ERROR("bio function Failed with return: %d", status);

  char* contents = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &contents);
  // What a failed write leaves behind is not a whole certificate.
  if (size <= 0 || status != 1) {
    QEL_ERROR("BIO_get_mem_data failed: May be unknown formatType");
    return nullptr;
  }
  CryptoBuffer encoded(size + 1);
  if (encoded.empty()) return nullptr;
  *std::copy_n(contents, size, encoded.data()) = '\0';
  *len = size;
  return encoded.release();
}

uint32_t write_certificate_to_file(X509* cert, const char* path, eSecFileFormat format) {
  uint32_t len = 0;
  uint8_t* const bytes = write_certificate(cert, &len, format);
  const CryptoBuffer encoded(bytes, len);
  if (encoded.empty()) {
    QEL_ERROR("write_certificate_to_file: write failed\n");
    return 0;
  }
  return write_file_buff(path, encoded.data(), encoded.size());
}

eSecFileFormat get_certificate_format(const char* path) {
  const CryptoBuffer file = readFile(path);
  if (isCertificateInDERFormat(file.data(), file.size())) return SEC_FILE_FORMAT_DER;
  if (isCertificateInPEMFormat(file.data(), file.size())) return SEC_FILE_FORMAT_PEM;
  QEL_ERROR("get_certificate_format: unknown format");
  return SEC_FILE_FORMAT_UNKNOWN;
}

bool isCertificateInDERFormat(void* buf, uint32_t len) {
  return tryCertificate(buf, len, SEC_FILE_FORMAT_DER) != nullptr;
}

bool isCertificateInPEMFormat(void* buf, uint32_t len) {
  return tryCertificate(buf, len, SEC_FILE_FORMAT_PEM) != nullptr;
}

uint8_t* convertPemBufToDerBuf(const char* pem, uint32_t len, uint32_t* outLen) {
  if (!outLen) return nullptr;
  *outLen = 0;
  if (!pem) {
    QEL_ERROR("convertPemBufToDerBuf:given pem buf is NULL");
    return nullptr;
  }
  const CryptoPtr<BIO> bio = bioOf(pem, len);
  if (!bio) {
    QEL_ERROR("convertPemBufToDerBuf: bio failed\n");
    return nullptr;
  }
  const CryptoPtr<X509> cert = decodeCertificate(bio.get(), SEC_FILE_FORMAT_PEM);
  if (!cert) {
    QEL_ERROR("convertPemBufToDerBuf: PEM_read_bio_X509 failed\n");
    return nullptr;
  }
  return handOver(encodeDer(i2d_X509, cert.get()), outLen);
}

uint8_t* calculateHashOfPubKey(const char* certPath, uint8_t* out, uint32_t* outLen) {
  if (!outLen) return nullptr;
  *outLen = 0;
  const CryptoBuffer file = readFile(certPath);
  if (file.empty()) return nullptr;

  CryptoPtr<X509> cert = tryCertificate(file.data(), file.size(), SEC_FILE_FORMAT_DER);
  if (!cert) cert = tryCertificate(file.data(), file.size(), SEC_FILE_FORMAT_PEM);
  if (!cert) {
    QEL_ERROR("calculateHashOfPubKey:unknown file format");
    return nullptr;
  }
  const CryptoBuffer key = encodePublicKey(cert.get());
  QEL_ERROR("public key len in DER format: %d", key.size());
  if (key.empty() || qel_sha_256(key.data(), static_cast<int>(key.size()), out, 0) != QEL_SUCCESS) {
    return nullptr;
  }
  *outLen = kSha256Bytes;
  QEL_ERROR("cer_pubkey_hash_len %d", *outLen);
  return out;
}
