#include "QelBase64.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kPadding = '=';
constexpr uint8_t kNotInAlphabet = 255;
constexpr int kGroupBytes = 3;
constexpr int kGroupChars = 4;
constexpr int kLineEndChars = 2;
// The longest input whose encoded length fits the result.
constexpr int kMaxInputBytes = (INT_MAX - kLineEndChars) / kGroupChars * kGroupBytes;

constexpr auto kValues = [] {
  std::array<uint8_t, 256> values{};
  for (uint8_t& value : values) value = kNotInAlphabet;
  for (size_t i = 0; i < kAlphabet.size(); ++i) values[kAlphabet[i]] = i;
  return values;
}();

bool isLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

}  // namespace

void qel_base64enc_block(uint8_t* in, uint8_t* out, int n) {
  if (!in || !out || n < 1) return;
  const uint32_t bits = in[0] << 16 | (n > 1 ? in[1] << 8 : 0) | (n > 2 ? in[2] : 0);
  out[0] = kAlphabet[bits >> 18];
  out[1] = kAlphabet[bits >> 12 & 63];
  out[2] = n > 1 ? kAlphabet[bits >> 6 & 63] : kPadding;
  out[3] = n > 2 ? kAlphabet[bits & 63] : kPadding;
}

void qel_base64dec_block(uint8_t* in, uint8_t* out) {
  if (!in || !out) return;
  const uint8_t c0 = in[0], c1 = in[1], c2 = in[2], c3 = in[3];
  out[0] = kValues[c0] << 2 | kValues[c1] >> 4;
  out[1] = c1 == kPadding ? 0 : kValues[c1] << 4 | kValues[c2] >> 2;
  out[2] = c2 == kPadding ? 0 : kValues[c2] << 6 | kValues[c3];
}

int qel_base64enc_buffer(uint8_t* in, uint8_t* out, int len) {
  if (!in || !out || len <= 0 || len > kMaxInputBytes) return 0;
  int written = 0;
  for (int read = 0; read < len; read += kGroupBytes, written += kGroupChars) {
    qel_base64enc_block(in + read, out + written, std::min(len - read, kGroupBytes));
  }
  if (len % kGroupBytes != 0) {
    out[written++] = '\r';
    out[written++] = '\n';
  }
  return written;
}

int qel_base64_encode(uint8_t* in, uint8_t* out, int len) {
  int written = qel_base64enc_buffer(in, out, len);
  while (written > 0 && isLineEnd(out[written - 1])) out[--written] = '\0';
  return written;
}

int qel_base64dec_buffer(uint8_t* in, uint8_t* out, int len) {
  if (!in || !out) return 0;
  while (len > 0 && isLineEnd(in[len - 1])) --len;
  if (len < kGroupChars) return 0;

  const int padding = (in[len - 1] == kPadding) + (in[len - 2] == kPadding);
  int written = 0;
  for (int read = 0; len - read >= kGroupChars; written += kGroupBytes) {
    qel_base64dec_block(in + read, out + written);
    read += kGroupChars;
    while (read < len && isLineEnd(in[read])) ++read;
  }
  return written - padding;
}

int qel_base64_decode(uint8_t* in, uint8_t* out, int len) {
  const int decoded = qel_base64dec_buffer(in, out, len);
  if (out) out[decoded] = '\0';
  return decoded;
}
