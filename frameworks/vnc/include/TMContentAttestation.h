#pragma once

#include <cstddef>
#include <cstdint>

#include "TmExtMessages.h"

class ByteWriter;

enum eContentAttEvents : int {
  CA_REQUEST_RECEIVED_EVT = 0,     // TMContentAttReq*, which is copied
  CA_FB_REQUEST_RECEIVED_EVT = 1,  // no data
  CA_FB_RESPONSE_SENT_EVT = 2,     // the getRequestNumber() that was answered, in the pointer
  CA_RESPONSE_SENT_EVT = 3,        // an update followed the response: its pixels, in the pointer
};

// Follows a head unit's attestation request to the framebuffer update that answers it, and fills
// the response over that update.
//
// Not thread-safe. It is a value, so that a sender can hash an update on a copy, without a lock.
class TMContentAttestation {
 public:
  // A shorter update only announces a desktop size, and is neither attested nor counted.
  static constexpr uint32_t kMinUpdateBytes = 17;

  void handleEvents(eContentAttEvents evt, void* data);

  // Fills `resp` for the update that it points to.
  void getCaResponseInfo(TMContentAttResp* resp, const TMContentAttReq* req) const;

  void updateNoOfFbPixels(uint32_t pixels) { mCaNoOfFbBytesSent += pixels; }
  // The area of a FramebufferUpdate's pixel rectangle; 0 when it has none.
  static uint32_t getNoOfPixelsInFB(const uint8_t* update, size_t length);

  // The latest request, and how many there have been.
  const TMContentAttReq& getRequest() const { return mRequest; }
  intptr_t getRequestNumber() const { return mRequestNumber; }

  bool isCaModuleEnabled() const { return mCaState != State::kIdle; }
  bool isCaRequestReceived() const { return mCaState == State::kRequestReceived; }
  bool isFbRequestReceived() const { return mCaState == State::kFbRequestReceived; }
  bool isCaResponseSent() const { return mCaState == State::kResponseSent; }
  bool isCaModuleActive() const { return isCaResponseSent(); }

 private:
  enum class State { kIdle, kRequestReceived, kFbRequestReceived, kResponseSent };

  void onRequest(const TMContentAttReq& request);
  void attest(uint16_t requested, TMContentAttResp& resp, ByteWriter& evidence) const;
  void sign(uint8_t signatureType, TMContentAttResp& resp) const;

  State mCaState = State::kIdle;
  uint8_t mCaSessionKey[TMContentAttReq::kSessionKeyBytes] = {};
  bool mCaSessionKeyPresent = false;
  uint32_t mCaNoOfFbBytesSent = 0;  // pixels since the last response
  TMContentAttReq mRequest{};
  intptr_t mRequestNumber = 0;
};
