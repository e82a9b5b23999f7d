#include "TMContentAttestation.h"

#include <algorithm>
#include <cstring>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "EventData.h"
#include "Logging.h"
#include "TMEncodingImpl.h"
#include "TmsDapCrypto.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

// What a request asks for and a response attests.
constexpr uint16_t kAttestContext = 1 << 0;
constexpr uint16_t kAttestContent = 1 << 1;
constexpr uint16_t kAttestPixelCount = 1 << 2;

constexpr uint8_t kSignatureNone = 0;
constexpr uint8_t kSignatureHmacSha256 = 1;
constexpr uint8_t kSessionKeyIncluded = 1;

constexpr uint16_t kErrorNone = 0;
constexpr uint16_t kErrorNoSignature = 2;
constexpr uint16_t kErrorHmacFailed = 3;
constexpr uint16_t kErrorNoSessionKey = 0x80;
constexpr uint16_t kErrorHashFailed = 0xFF;

constexpr size_t kFlagsAndErrorBytes = 4;

constexpr uint32_t kUpdateHeaderBytes = 4;
constexpr uint32_t kRectangleOriginBytes = 4;
constexpr uint32_t kContextPayloadBytes = 20;
// Head units take the first rectangle for the context and all the rest for the content, whatever
// the update holds.
constexpr uint32_t kContentOffset = 36;

struct HashedRange {
  uint16_t flag;
  uint32_t begin;
  uint32_t end;
};

constexpr HashedRange kHashedRanges[] = {
    {kAttestContext, kUpdateHeaderBytes, kContentOffset},
    {kAttestContent, kContentOffset, UINT32_MAX},
};

bool appendHash(const HashedRange& range, const TMContentAttResp& resp, ByteWriter& out) {
  const uint32_t begin = std::min(range.begin, resp.ui32_fbUpdateLength);
  const uint32_t end = std::min(range.end, resp.ui32_fbUpdateLength);
  uint8_t hash[kSha256Bytes];
  if (qel_sha_256(resp.fbUpdate + begin, static_cast<int>(end - begin), hash, 0) != QEL_SUCCESS) {
    return false;
  }
  out.bytes(hash, sizeof hash);
  return true;
}

}  // namespace

void TMContentAttestation::handleEvents(eContentAttEvents evt, void* data) {
  switch (evt) {
    case CA_REQUEST_RECEIVED_EVT:
      QEL_DEBUG("CA_REQUEST_RECEIVED_EVT");
      onRequest(*static_cast<const TMContentAttReq*>(data));
      break;
    case CA_FB_REQUEST_RECEIVED_EVT:
      QEL_DEBUG("CA_FB_REQUEST_RECEIVED_EVT");
      mCaState = State::kFbRequestReceived;
      break;
    case CA_FB_RESPONSE_SENT_EVT:
      QEL_DEBUG("CA_FB_RESPONSE_SENT_EVT");
      mCaNoOfFbBytesSent = 0;
      // The head unit may have read the response and asked again already.
      if (fromEventData(data) == mRequestNumber) mCaState = State::kResponseSent;
      break;
    case CA_RESPONSE_SENT_EVT:
      QEL_DEBUG("CA_RESPONSE_SENT_EVT");
      updateNoOfFbPixels(static_cast<uint32_t>(fromEventData(data)));
      break;
    default:
      QEL_ERROR("TMContentAttestation :handleEvents :: unknow event");
  }
}

void TMContentAttestation::onRequest(const TMContentAttReq& request) {
  mCaState = State::kRequestReceived;
  mRequest = request;
  ++mRequestNumber;
  if (request.ui8_sessionKeyFlag != kSessionKeyIncluded) {
    QEL_DEBUG("CA_REQUEST_RECEIVED_EVT:Session Key is not present");
    return;
  }
  QEL_DEBUG("CA_REQUEST_RECEIVED_EVT:session key present");
  mCaSessionKeyPresent = true;
  std::memcpy(mCaSessionKey, request.ui8_sessionKey, sizeof mCaSessionKey);
}

uint32_t TMContentAttestation::getNoOfPixelsInFB(const uint8_t* update, size_t length) {
  ByteReader in(update, length);
  in.skip(kUpdateHeaderBytes);
  while (true) {
    in.skip(kRectangleOriginBytes);
    const uint16_t width = in.u16();
    const uint16_t height = in.u16();
    const int32_t encoding = in.i32();
    if (!in.ok()) return 0;
    if (encoding == PSEUDO_ENC_TYPE_CTX_INFO) {
      in.skip(kContextPayloadBytes);
    } else if (encoding != PSEUDO_ENC_TYPE_DESKTOPSIZE) {
      QEL_INFO("getNoOfPixelsInFB: width and height are %d %d", width, height);
      return uint32_t{width} * height;
    }
  }
}

void TMContentAttestation::getCaResponseInfo(TMContentAttResp* resp,
                                             const TMContentAttReq* req) const {
  resp->ui16_attestedFlags = 0;
  resp->ui16_errorCode = kErrorNone;
  resp->ui8_hmacPresent = false;

  // The flags stand in front of the evidence, but are known only after it.
  ByteWriter signedInfo(resp->ui8_signedInfo, sizeof resp->ui8_signedInfo);
  signedInfo.bytes(req->ui8_nonce, sizeof req->ui8_nonce);
  ByteWriter flags(signedInfo.reserve(sizeof(uint16_t)), sizeof(uint16_t));
  attest(req->ui16_attestedInfo, *resp, signedInfo);
  flags.u16(resp->ui16_attestedFlags);
  resp->ui32_signedInfoLength = static_cast<uint32_t>(signedInfo.size());

  sign(req->ui8_signatureType, *resp);
  resp->ui16_payloadLength =
      static_cast<uint16_t>(kFlagsAndErrorBytes + signedInfo.size() +
                            (resp->ui8_hmacPresent ? sizeof resp->ui8_hmac : 0));
}

void TMContentAttestation::attest(uint16_t requested, TMContentAttResp& resp,
                                  ByteWriter& evidence) const {
  for (const HashedRange& range : kHashedRanges) {
    if (!(requested & range.flag)) continue;
    if (appendHash(range, resp, evidence)) {
      resp.ui16_attestedFlags |= range.flag;
    } else {
      resp.ui16_errorCode = kErrorHashFailed;
    }
  }
  if (requested & kAttestPixelCount) {
    QEL_INFO("signedInfoElement is having no of bytes since last ca response sent %d",
             mCaNoOfFbBytesSent);
    resp.ui16_attestedFlags |= kAttestPixelCount;
    evidence.u32(mCaNoOfFbBytesSent);
  }
}

void TMContentAttestation::sign(uint8_t signatureType, TMContentAttResp& resp) const {
  if (signatureType == kSignatureNone) resp.ui16_errorCode = kErrorNoSignature;
  if (signatureType != kSignatureHmacSha256) return;

  if (!mCaSessionKeyPresent) {
    resp.ui16_errorCode = kErrorNoSessionKey;
  } else if (generateHMACSignature(resp.ui8_signedInfo,
                                   static_cast<uint8_t>(resp.ui32_signedInfoLength), mCaSessionKey,
                                   sizeof mCaSessionKey, resp.ui8_hmac) != QEL_SUCCESS) {
    resp.ui16_errorCode = kErrorHmacFailed;
  } else {
    QEL_DEBUG("generateHMACSignature: SUCESS");
    resp.ui8_hmacPresent = true;
  }
}
