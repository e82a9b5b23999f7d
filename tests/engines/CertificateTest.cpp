#include <gmock/gmock.h>

#include "CryptoObjects.h"
#include "CryptoTestTools.h"
#include "TestLog.h"
#include "TmsDapCrypto.h"

namespace {

using testing::AllOf;
using testing::HasSubstr;

char* text(const char* literal) { return const_cast<char*>(literal); }

// A CA with an encrypted key, and a public key to certify. Small keys are quick to make.
class Certificates : public testing::Test {
 protected:
  void SetUp() override {
    openssl(
        "req -x509 -newkey rsa:1024 -keyout ca.key -passout pass:sesame -subj /CN=Root -days 30 "
        "-out ca.pem");
    openssl("x509 -in ca.pem -outform DER -out ca.der");
    openssl("genrsa -out app.key 1024");
    openssl("rsa -in app.key -pubout -out app.pub");
    save("notes.txt", "neither a key nor a certificate\n");
  }

  TmMakeCertParams mRequest{text("ca.key"),  text("sesame"), text("ca.pem"),
                            text("app.pub"), text("Phone"),  SEC_FILE_FORMAT_PEM};
};

TEST_F(Certificates, AreIssuedSoThatOpensslVerifiesThem) {
  save("app.pem", bufferFrom(makeCertificate, &mRequest));

  EXPECT_EQ(openssl("verify -auth_level 0 -CAfile ca.pem app.pem"), "app.pem: OK\n");
  EXPECT_EQ(openssl("x509 -in app.pem -noout -serial -issuer -subject -nameopt compat"),
            "serial=01\nissuer=/CN=Root\n"
            "subject=/C=IN/ST=India/L=Bangalore/O=Quorvel Electronics/OU=Quorvel/CN=Phone\n");
  EXPECT_EQ(openssl("x509 -in app.pem -noout -dates"), openssl("x509 -in ca.pem -noout -dates"));
  EXPECT_EQ(openssl("x509 -in app.pem -noout -pubkey"), load("app.pub"));
  EXPECT_THAT(openssl("x509 -in app.pem -noout -text"),
              AllOf(HasSubstr("Version: 3"), HasSubstr("sha1WithRSAEncryption"),
                    testing::ContainsRegex("Basic Constraints: *\n *CA:FALSE\n"
                                           ".*Key Usage: *\n *Digital Signature, Non Repudiation, "
                                           "Key Encipherment\n"
                                           ".*Extended Key Usage: *\n *2.23.133.8.3\n")));

  // Nothing in a certificate is random, so another encoding in or out must give the same one.
  mRequest.caCertPath = text("ca.der");
  mRequest.outFormat = SEC_FILE_FORMAT_DER;
  EXPECT_EQ(bufferFrom(makeCertificate, &mRequest), openssl("x509 -in app.pem -outform DER"));
}

TEST_F(Certificates, AreNotIssuedFromAFaultyRequest) {
  using Request = TmMakeCertParams;
  const std::string overLong(65, 'x');
  const struct {
    char* Request::*field;
    const char* value;
    const char* logged;
  } cases[] = {
      {&Request::caKeyPath, nullptr, "makeCertificate: invalid parameters"},
      {&Request::caCertPath, nullptr, "makeCertificate: invalid parameters"},
      {&Request::subjectPublicKeyPath, nullptr, "makeCertificate: invalid parameters"},
      {&Request::caKeyPath, "missing", "Error reading Private key File"},
      {&Request::caKeyPassword, "barley", "Error parsing Private key File"},
      {&Request::caKeyPassword, nullptr, "open ca private key failed"},
      {&Request::caCertPath, "missing", "Error reading Certificate File"},
      {&Request::caCertPath, "notes.txt", "Error parsing Certificate File"},
      {&Request::subjectPublicKeyPath, "missing", "Error reading Public key File"},
      {&Request::subjectPublicKeyPath, "notes.txt", "Error parsing Public key File"},
      {&Request::commonName, nullptr, "set subject name failed"},
      {&Request::commonName, overLong.c_str(), "set subject name failed"},
  };
  for (const auto& c : cases) {
    TestLog log(TestLog::kAll);
    Request request = mRequest;
    request.*c.field = text(c.value);
    EXPECT_EQ(bufferFrom(makeCertificate, &request), "") << c.logged;
    EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    EXPECT_FALSE(log.contains("sesame") || log.contains("barley"));
  }
}

TEST_F(Certificates, AreIssuedFromObjectsWhenAllAreGiven) {
  const CryptoPtr<X509> caCert(open_certificate("ca.der", SEC_FILE_FORMAT_DER));
  const CryptoPtr<EVP_PKEY> caKey(open_privateKey("ca.key", "sesame"));
  const CryptoPtr<EVP_PKEY> key(open_publicKey("app.pub", nullptr));
  const auto issue = [](X509* issuer, EVP_PKEY* issuerKey, EVP_PKEY* subjectKey) {
    TmCreateNewCertParams params{issuer, issuerKey, subjectKey, text("Phone"), {}, {}, 0x1234};
    return CryptoPtr<X509>(createNewCertificate(&params));
  };
  TestLog log;

  const CryptoPtr<X509> cert = issue(caCert.get(), caKey.get(), key.get());
  ASSERT_NE(write_certificate_to_file(cert.get(), "app.pem", SEC_FILE_FORMAT_PEM), 0U);
  EXPECT_EQ(openssl("x509 -in app.pem -noout -serial"), "serial=1234\n");

  EXPECT_FALSE(issue(nullptr, caKey.get(), key.get()));
  EXPECT_FALSE(issue(caCert.get(), nullptr, key.get()));
  EXPECT_FALSE(issue(caCert.get(), caKey.get(), nullptr));
}

TEST_F(Certificates, AreRecognisedAndHashedInEitherEncoding) {
  const std::string keyHash =
      openssl("rsa -in ca.key -passin pass:sesame -pubout -outform DER | openssl sha256 -r");
  const std::pair<const char*, eSecFileFormat> cases[] = {
      {"ca.pem", SEC_FILE_FORMAT_PEM},
      {"ca.der", SEC_FILE_FORMAT_DER},
      {"notes.txt", SEC_FILE_FORMAT_UNKNOWN},
      {"missing", SEC_FILE_FORMAT_UNKNOWN},
  };
  for (const auto& [path, format] : cases) {
    EXPECT_EQ(get_certificate_format(path), format) << path;

    const bool isCertificate = format != SEC_FILE_FORMAT_UNKNOWN;
    std::vector<uint8_t> hash(32);
    uint32_t length = 1;
    EXPECT_EQ(calculateHashOfPubKey(path, hash.data(), &length),
              isCertificate ? hash.data() : nullptr);
    hash.resize(length);
    EXPECT_EQ(hex(hash), isCertificate ? keyHash.substr(0, 64) : "") << path;
  }
}

TEST_F(Certificates, AreConvertedAndWrittenAsOpensslDoes) {
  const std::string pem = load("ca.pem");
  const std::string der = load("ca.der");
  EXPECT_EQ(bufferFrom(convertPemBufToDerBuf, pem.data(), pem.size()), der);
  EXPECT_EQ(bufferFrom(convertPemBufToDerBuf, der.data(), der.size()), "");

  const CryptoPtr<X509> cert(open_certificate("ca.pem", SEC_FILE_FORMAT_PEM));
  uint32_t length = 0;
  uint8_t* const written = write_certificate(cert.get(), &length, SEC_FILE_FORMAT_PEM);
  EXPECT_STREQ(reinterpret_cast<char*>(written), pem.c_str());
  std::free(written);

  EXPECT_EQ(write_certificate_to_file(cert.get(), "copy", SEC_FILE_FORMAT_DER), der.size());
  EXPECT_EQ(write_certificate_to_file(cert.get(), "copy", SEC_FILE_FORMAT_UNKNOWN), 0U);
  EXPECT_EQ(load("copy"), der);
  EXPECT_EQ(write_certificate_to_file(cert.get(), "missing/copy", SEC_FILE_FORMAT_DER),
            kFileWriteFailed);
}

TEST(PrivateKey, IsReadFromEachPemForm) {
  openssl("genrsa -out key.pem 1024");
  for (const std::string form :
       {"pkcs8 -topk8 -nocrypt", "pkcs8 -topk8 -passout pass:sesame", "rsa -traditional",
        "rsa -traditional -aes128 -passout pass:sesame"}) {
    std::string pem = openssl(form + " -in key.pem");
    EVP_PKEY* const key = read_private_key(bytesOf(pem), pem.size(), "sesame");
    EXPECT_NE(key, nullptr) << form;
    close_Key(key);
  }
}

TEST(PrivateKey, IsWrappedInLinesOf64Characters) {
  const std::string line = std::string(64, 'A') + "\n";
  const std::pair<uint32_t, std::string> cases[] = {{96, line + line},
                                                    {97, line + line + "AA==\n"}};
  for (const auto& [size, body] : cases) {
    const std::vector<uint8_t> der(size);
    uint32_t length = 0;
    char* const pem = convertDerPvkBufToPemPvkBuf(der.data(), size, &length);
    EXPECT_EQ(pem, "-----BEGIN RSA PRIVATE KEY-----\n" + body + "-----END RSA PRIVATE KEY-----");
    EXPECT_EQ(length, std::string_view(pem).size());
    std::free(pem);
  }
}

TEST(PasswordCallback, CopiesWhatFits) {
  const struct {
    const char* password;
    int size;
    int count;
    const char* buffer;
  } cases[] = {
      {"abc", 4, 3, "abc"}, {"abc", 3, 2, "ab"}, {nullptr, 4, 0, ""}, {"abc", 0, 0, "---"}};
  for (const auto& c : cases) {
    char buffer[] = "---";
    EXPECT_EQ(password_callback(buffer, c.size, 0, text(c.password)), c.count);
    EXPECT_STREQ(buffer, c.buffer);
  }
}

TEST(CryptoFiles, AreReplacedAndReadWhole) {
  std::string contents("a\0\r\n\xff", 5);
  save("file", "something longer");
  EXPECT_EQ(write_file_buff("file", bytesOf(contents), 5), 5U);
  EXPECT_EQ(write_file_buff("file", nullptr, 5), kFileWriteFailed);
  EXPECT_EQ(bufferFrom(read_file_buff, "file"), contents);

  save("empty", "");
  for (const char* path : {"empty", "missing", "."}) {
    EXPECT_EQ(bufferFrom(read_file_buff, path), "");
  }
}

TEST(CryptoFiles, ReportAWriteThatFailsOnlyWhenFlushed) {
  uint8_t byte = 0;
  EXPECT_EQ(write_file_buff("/dev/full", &byte, 1), kFileWriteFailed);
}

TEST_F(Certificates, FunctionsFailOnNullArguments) {
  std::string pem = load("ca.pem");
  uint8_t out[32];
  uint32_t length = 0;
  const CryptoPtr<X509> cert(open_certificate("ca.pem", SEC_FILE_FORMAT_PEM));

  EXPECT_FALSE(read_file_buff(nullptr, &length));
  EXPECT_FALSE(read_file_buff("ca.pem", nullptr));
  EXPECT_EQ(write_file_buff(nullptr, out, 1), kFileWriteFailed);
  EXPECT_EQ(password_callback(nullptr, 8, 0, text("abc")), 0);
  EXPECT_FALSE(set_BIO_from_buf(nullptr, 8));
  EXPECT_FALSE(read_private_key(nullptr, 8, nullptr));
  EXPECT_FALSE(read_public_key(nullptr, 8, nullptr));
  EXPECT_FALSE(read_certificate(nullptr, 8, SEC_FILE_FORMAT_DER));
  EXPECT_FALSE(isCertificateInDERFormat(nullptr, 8));
  EXPECT_FALSE(write_certificate(nullptr, &length, SEC_FILE_FORMAT_PEM));
  EXPECT_FALSE(write_certificate(cert.get(), nullptr, SEC_FILE_FORMAT_PEM));
  EXPECT_FALSE(convertPemBufToDerBuf(nullptr, 8, &length));
  EXPECT_FALSE(convertPemBufToDerBuf(pem.data(), pem.size(), nullptr));
  EXPECT_FALSE(convertDerPvkBufToPemPvkBuf(nullptr, 8, &length));
  EXPECT_FALSE(convertDerPvkBufToPemPvkBuf(bytesOf(pem), 8, nullptr));
  EXPECT_FALSE(calculateHashOfPubKey("ca.pem", nullptr, &length));
  EXPECT_FALSE(calculateHashOfPubKey("ca.pem", out, nullptr));
  EXPECT_EQ(add_X509v3_extensions(nullptr), -1);
  EXPECT_FALSE(createNewCertificate(nullptr));
  EXPECT_FALSE(makeCertificate(nullptr, &length));
  EXPECT_FALSE(makeCertificate(&mRequest, nullptr));
  close_Key(nullptr);
  close_Certificate(nullptr);
}

}  // namespace
