#pragma once

#include <cstddef>
#include <cstdint>

#include "TmExtMessages.h"

// One block of the RSA-2048 application key.
inline constexpr size_t kEncryptedSessionKeyBytes = 256;

// Recovers the session key that a head unit encrypted, with PKCS#1 v1.5 padding, to the
// application key. Returns false, and leaves `key` alone, when there is no usable application key.
//
// A peer that could tell good padding from bad could decrypt and sign with the application key, one
// guess at a time. So a block that holds no session key is not refused: it yields a key that only
// we can work out, the same for the same block, and neither the result, the log nor the path taken
// through the code shows which case it was.
bool decryptSessionKey(const uint8_t* block, uint8_t (&key)[TMContentAttReq::kSessionKeyBytes]);
