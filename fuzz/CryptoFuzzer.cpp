// Takes the input as Base64, as bytes to encode, as a key and as a certificate. Every buffer has
// the least size that the headers allow, so that AddressSanitizer sees one byte too many.

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "CryptoObjects.h"
#include "FuzzCheck.h"
#include "QelBase64.h"
#include "TmsDapCrypto.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that exists only in memory.
class MemoryFile {
 public:
  explicit MemoryFile(Bytes& contents) {
    // Written by path rather than through mDescriptor. Each opening of the path has its own file
    // position, so a later reader starts at the first byte.
    FUZZ_CHECK(write_file_buff(path(), contents.data(), contents.size()) == contents.size());
  }
  ~MemoryFile() { close(mDescriptor); }

  char* path() { return mPath.data(); }

 private:
  // Has to stay above mPath, which is built from it: descriptor 5 gives "/proc/self/fd/5".
  const int mDescriptor = memfd_create("fuzz", 0);
  std::string mPath = "/proc/self/fd/" + std::to_string(mDescriptor);
};

// Made on the first call and kept, so callers borrow the key and must not free it.
EVP_PKEY* signingKey() {
  static const CryptoPtr<EVP_PKEY> key = [] {
    FUZZ_CHECK(createTMAppKey() == 0);
    // d2i_AutoPrivateKey() advances the pointer it is given, so it gets this copy.
    const uint8_t* der = mVncAppPrivateKeybuf;
    return CryptoPtr<EVP_PKEY>(d2i_AutoPrivateKey(nullptr, &der, mVncAppPrivateKeybufLen));
  }();
  return key.get();
}

Bytes decode(Bytes text) {
  // Three bytes for each full group of four characters, and one for the closing zero: 10
  // characters give 2 * 3 + 1 = 7.
  Bytes bytes(text.size() / 4 * 3 + 1);
  const int count = qel_base64_decode(text.data(), bytes.data(), static_cast<int>(text.size()));
  // at() throws if `count` lies outside the buffer, which ends the run as well.
  FUZZ_CHECK(count >= 0 && bytes.at(count) == 0);
  bytes.resize(count);
  return bytes;
}

Bytes encode(Bytes bytes) {
  // For 5 bytes this is 1 * 4 + 6 = 10, and the returned length then cuts off what was not used.
  Bytes text(bytes.size() / 3 * 4 + 6);
  text.resize(qel_base64_encode(bytes.data(), text.data(), static_cast<int>(bytes.size())));
  return text;
}

void useAsKey(const Bytes& input) {
  close_Key(read_private_key(input.data(), input.size(), nullptr));
  close_Key(read_public_key(input.data(), input.size(), nullptr));

  uint32_t length = 0;
  // Any bytes at all must convert, whether or not they are a key. The length leaves out the
  // closing zero, and the result is the caller's to free.
  char* const pem = convertDerPvkBufToPemPvkBuf(input.data(), input.size(), &length);
  FUZZ_CHECK(pem && std::strlen(pem) == length);
  std::free(pem);
}

void useCertificate(X509* cert, eSecFileFormat format) {
  uint32_t length = 0;
  std::free(write_certificate(cert, &length, format));

  char name[] = "Phone";
  TmCreateNewCertParams params{cert, signingKey(), signingKey(), name, name, name, 1};
  const CryptoPtr<X509> issued(createNewCertificate(&params));
  // Issuing may fail, as `cert` comes from the input, but a certificate that is issued must carry
  // a signature by signingKey().
  FUZZ_CHECK(!issued || X509_verify(issued.get(), signingKey()) == 1);
}

void useAsCertificate(Bytes& input) {
  uint32_t length = 0;
  std::free(convertPemBufToDerBuf(reinterpret_cast<char*>(input.data()), input.size(), &length));

  MemoryFile file(input);
  uint8_t hash[kSha256Bytes];
  calculateHashOfPubKey(file.path(), hash, &length);
  const eSecFileFormat format = get_certificate_format(file.path());
  const CryptoPtr<X509> cert(open_certificate(file.path(), format));
  // Detection and opening must agree: a known format has to open, and an unknown one must not.
  FUZZ_CHECK((cert != nullptr) == (format != SEC_FILE_FORMAT_UNKNOWN));
  if (cert) useCertificate(cert.get(), format);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Bytes input(data, data + size);
  // Arbitrary text need only stay within its buffer and end in a zero. The next line asks for
  // more: what encode() wrote must decode to the same bytes.
  decode(input);
  FUZZ_CHECK(decode(encode(input)) == input);
  useAsKey(input);
  useAsCertificate(input);
  return 0;
}
