#include <openssl/x509v3.h>

#include "CryptoObjects.h"
#include "Logging.h"
#include "TmsDapCrypto.h"

QEL_LOG_MODULE(QEL_MOD_ENGINE);

namespace {

constexpr long kX509Version3 = 2;
constexpr long kSerialNumber = 1;
constexpr int kExtensionsAdded = 1;

constexpr struct {
  const char* field;
  const char* value;
} kSubjectPrefix[] = {
    {"C", "IN"},       {"ST", "India"}, {"L", "Bangalore"}, {"O", "Quorvel Electronics"},
    {"OU", "Quorvel"},
};

constexpr struct {
  int nid;
  const char* value;
  const char* failure;
} kExtensions[] = {
    {NID_basic_constraints, "CA:FALSE", "add_X509v3_extensions: NID_basic_constraints failed\n"},
    {NID_key_usage, "Digital Signature, Non Repudiation, Key Encipherment",
     "add_X509v3_extensions:NID_key_usage failed \n"},
    {NID_ext_key_usage, "2.23.133.8.3", "add_X509v3_extensions: NID_ext_key_usage failed \n"},
};

bool setVersionAndSerial(X509* cert, long serial) {
  if (X509_set_version(cert, kX509Version3) != 1) {
    QEL_ERROR("createNewCertificate: set version failed\n");
    return false;
  }
  if (ASN1_INTEGER_set(X509_get_serialNumber(cert), serial) != 1) {
    QEL_ERROR("createNewCertificate: set serailNumber failed\n");
    return false;
  }
  return true;
}

bool setIssuer(X509* cert, X509* caCert) {
  X509_NAME* const name = caCert ? X509_get_subject_name(caCert) : nullptr;
  if (!name) {
    QEL_ERROR("createNewCertificate: get caCert subject name failed\n");
    return false;
  }
  if (X509_set_issuer_name(cert, name) != 1) {
    QEL_ERROR("createNewCertificate: set issuer name failed\n");
    return false;
  }
  return true;
}

bool appendEntry(X509_NAME* name, const char* field, const char* value) {
  const auto* const text = reinterpret_cast<const uint8_t*>(value);
  return text && X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC, text, -1, -1, 0) == 1;
}

bool appendSubjectEntries(X509_NAME* name, const char* commonName) {
  for (const auto& [field, value] : kSubjectPrefix) {
    if (!appendEntry(name, field, value)) return false;
  }
  return appendEntry(name, "CN", commonName);
}

bool setSubject(X509* cert, const char* commonName) {
  X509_NAME* const name = X509_get_subject_name(cert);
  if (!name) {
    QEL_ERROR("createNewCertificate: get subject name failed\n");
    return false;
  }
  if (!appendSubjectEntries(name, commonName) || X509_set_subject_name(cert, name) != 1) {
    QEL_ERROR("createNewCertificate: set subject name failed\n");
    return false;
  }
  return true;
}

bool setValidity(X509* cert, const TmCreateNewCertParams& params) {
  QEL_ERROR("createNewCertificate :start date %s", params.startDate ? params.startDate : "");
  QEL_ERROR("createNewCertificate :send_date%s", params.endDate ? params.endDate : "");
  if (X509_set1_notBefore(cert, X509_get0_notBefore(params.caCert)) != 1 ||
      X509_set1_notAfter(cert, X509_get0_notAfter(params.caCert)) != 1) {
    QEL_ERROR("createNewCertificate: set validity failed\n");
    return false;
  }
  return true;
}

bool setPublicKey(X509* cert, EVP_PKEY* key) {
  if (!key || X509_set_pubkey(cert, key) != 1) {
    QEL_ERROR("createNewCertificate: set public key failed\n");
    return false;
  }
  return true;
}

bool extendAndSign(X509* cert, EVP_PKEY* caKey) {
  const int extended = add_X509v3_extensions(cert);
  if (!caKey || X509_sign(cert, caKey, EVP_sha1()) <= 0) {
    QEL_ERROR("createNewCertificate: sign certificate failed\n");
    return false;
  }
  if (extended != kExtensionsAdded) QEL_ERROR("add_X509v3_extensions returned: %d", extended);
  return true;
}

}  // namespace

int add_X509v3_extensions(X509* cert) {
  if (!cert) {
    QEL_ERROR("add_X509v3_extensions: cert is NULL\n");
    return QEL_FAILURE;
  }
  for (const auto& [nid, value, failure] : kExtensions) {
    const CryptoPtr<X509_EXTENSION> extension(X509V3_EXT_nconf_nid(nullptr, nullptr, nid, value));
    if (!extension || X509_add_ext(cert, extension.get(), -1) != 1) {
      QEL_ERROR("%s", failure);
      return QEL_FAILURE;
    }
  }
  return kExtensionsAdded;
}

X509* createNewCertificate(TmCreateNewCertParams* params) {
  CryptoPtr<X509> cert(params ? X509_new() : nullptr);
  if (!cert) {
    QEL_ERROR("create new certificate failed\n");
    return nullptr;
  }
  const bool issued =
      setVersionAndSerial(cert.get(), params->serial) && setIssuer(cert.get(), params->caCert) &&
      setSubject(cert.get(), params->commonName) && setValidity(cert.get(), *params) &&
      setPublicKey(cert.get(), params->subjectKey) && extendAndSign(cert.get(), params->caKey);
  return issued ? cert.release() : nullptr;
}

uint8_t* makeCertificate(TmMakeCertParams* params, uint32_t* outLen) {
  if (outLen) *outLen = 0;
  if (!outLen || !params || !params->caKeyPath || !params->caCertPath ||
      !params->subjectPublicKeyPath) {
    QEL_ERROR("makeCertificate: invalid parameters\n");
    return nullptr;
  }
  const CryptoPtr<EVP_PKEY> caKey(open_privateKey(params->caKeyPath, params->caKeyPassword));
  if (!caKey) {
    QEL_ERROR("makeCertificate: open ca private key failed\n");
    return nullptr;
  }
  const CryptoPtr<X509> caCert(
      open_certificate(params->caCertPath, get_certificate_format(params->caCertPath)));
  if (!caCert) {
    QEL_ERROR("makeCertificate: open ca certificate failed\n");
    return nullptr;
  }
  const CryptoPtr<EVP_PKEY> subjectKey(open_publicKey(params->subjectPublicKeyPath, nullptr));
  if (!subjectKey) {
    QEL_ERROR("open public key failed\n");
    return nullptr;
  }

  char startDate[] = "110101080000";
  char endDate[] = "210101080000";
  TmCreateNewCertParams request{caCert.get(), caKey.get(), subjectKey.get(), params->commonName,
                                startDate,    endDate,     kSerialNumber};
  const CryptoPtr<X509> cert(createNewCertificate(&request));
  return write_certificate(cert.get(), outLen, params->outFormat);
}
