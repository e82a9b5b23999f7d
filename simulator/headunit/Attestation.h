#pragma once

// The head unit's side of content attestation.

#include "ClientMessages.h"
#include "ServerMessages.h"

namespace sim {

using SessionKey = std::array<uint8_t, 16>;

// For a session key or a nonce.
std::array<uint8_t, 16> randomBlock();

// `publicKey` is the phone's, as a DER SubjectPublicKeyInfo.
Bytes encryptSessionKey(const SessionKey& key, const Bytes& publicKey);

// Fails unless the response reports no error, attests all that was asked for, matches the update
// and is signed with the key. The pixel count spans earlier updates: the caller compares it.
void verifyAttestation(const AttestationResponse& response, const AttestationRequest& request,
                       const Update& update, const SessionKey& key);

}  // namespace sim
