#pragma once

#include <cstdint>

#include "QelTypes.h"

// Base64 with the standard alphabet and padding (RFC 4648). No state: any thread may call.
// A function that returns a count returns 0 for a null buffer.

// Writes one line, and CR LF after it only when it ends in padding. Returns the characters written,
// for which `out` needs len / 3 * 4 + 6 bytes.
QEL_EXPORT int qel_base64enc_buffer(uint8_t* in, uint8_t* out, int len);
// The same with terminators in place of the CR LF, which are not counted. So a text without
// padding is not terminated.
QEL_EXPORT int qel_base64_encode(uint8_t* in, uint8_t* out, int len);

// Decodes the whole groups, skipping line ends after each, and returns the bytes that they stand
// for; `out` needs len / 4 * 3. Characters outside the alphabet are not rejected.
QEL_EXPORT int qel_base64dec_buffer(uint8_t* in, uint8_t* out, int len);
// The same, and terminates the result: `out` needs one byte more.
QEL_EXPORT int qel_base64_decode(uint8_t* in, uint8_t* out, int len);

// One group: `n` = 1 to 3 bytes as 4 characters, and 4 characters as 3 bytes.
QEL_EXPORT void qel_base64enc_block(uint8_t* in, uint8_t* out, int n);
QEL_EXPORT void qel_base64dec_block(uint8_t* in, uint8_t* out);
