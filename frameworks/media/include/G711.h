#pragma once

#include <array>
#include <cstdint>

#include "QelTypes.h"

// ITU-T G.711 companding. Thread-safe. The functions that return int give 1 for success and 0 for
// failure.

enum eG711Mode : int { G711_MODE_ULAW = 0, G711_MODE_ALAW = 1 };

extern "C" {

// Choose the law of the frame functions for the whole process, the library's own streams included.
// It is mu-law until then; any mode but the two above makes those functions fail.
QEL_EXPORT int G711_EncodeInit(int mode);
QEL_EXPORT int G711_DecodeInit(int mode);
QEL_EXPORT int G711_EncodeDeinit();
QEL_EXPORT int G711_DecodeDeinit();

// Samples are 16-bit little-endian, and codes one octet each. All lengths are in bytes.
QEL_EXPORT int G711_EncodeFrame(uint8_t* in, int lenBytes, uint8_t* out, uint32_t* outLen);
QEL_EXPORT int G711_DecodeFrame(uint8_t* in, int len, uint8_t* out, uint32_t* outLen);

QEL_EXPORT uint8_t linear2alaw(short sample);
QEL_EXPORT short alaw2linear(uint8_t code);
QEL_EXPORT uint8_t linear2ulaw(short sample);
QEL_EXPORT short ulaw2linear(uint8_t code);

// From one law to the other, indexed by a code's magnitude (0 the quietest, 127 the loudest). The
// entries are G.711's decoder output value numbers: 1 to 128 for A-law, 0 to 127 for mu-law.
QEL_EXPORT extern const std::array<uint8_t, 128> _u2a;
QEL_EXPORT extern const std::array<uint8_t, 128> _a2u;
}
