#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "RfbMessages.h"
#include "TmExtMessages.h"

class ByteReader;
class ByteWriter;

// Results of the builders and parsers, beside a parser's count of bytes consumed.
enum eRfbResult : int {
  RFB_OK = 0,
  RFB_FORMAT_FAILED = -1,
  RFB_INCOMPLETE = -2,
  RFB_INVALID = -3,
};

// The server's codec for RFB 3.8 and MirrorLink's extension messages, one for each connection.
//
// Every `info` is the caller's record, of the type that RfbMessages.h or TmExtMessages.h names for
// the message. The codec keeps no bytes: the caller joins a message that came in pieces and has it
// parsed again from its first byte.
//
// Not thread-safe. The parsers, the handshake's builders and the getters belong to the receiving
// thread; the other builders touch no state and may run anywhere.
class RfbProtocol {
 public:
  // The size of the buffer that a builder is given. No built message is longer.
  static constexpr size_t kSendBufferBytes = 1024;
  // A version text with its newline. The parser is content without the newline.
  static constexpr size_t kVersionBytes = 12;

  virtual ~RfbProtocol() = default;

  // Build one message at `out` and store its length. For a message that the server never builds
  // the result is RFB_OK too, but `*outLen` is left as it was.
  int RfbMsgBuilder(eRfbServerMsgs id, const void* info, uint8_t* out, uint32_t* outLen);
  int TMExtMsgBuilder(eTmExtensionMsg type, const void* info, uint8_t* out, uint32_t* outLen);

  // The whole length of the client message that starts at `data`, once the handshake is over; none
  // while too few of its bytes are there to tell. A type that has no parser counts as one byte.
  // Allocates nothing, so a caller can refuse a message before it makes room for it.
  static std::optional<uint64_t> clientMsgLength(const uint8_t* data, size_t len);

  // Parse the message that starts at `data`, of which `len` bytes are present, and return the bytes
  // consumed: RFB_OK for a handshake step or an RFB message that has no parser. A header that is
  // cut off before the end of its length field is RFB_INVALID, so wait for clientMsgLength().
  int RfbMsgParser(eRfbClientMsgs id, const uint8_t* data, uint32_t len, void* info);
  // Skips a whole message that has no parser, or whose `info` is null.
  int TMExtMsgParser(eTmExtensionMsg type, const uint8_t* data, uint32_t len, void* info);

  // Whether the last message parsed was incomplete, and how many bytes it lacked.
  bool getDataPendingFlag() const { return mDataPendingFlag; }
  uint32_t getPendingDataLen() const { return mPendingDataLen; }
  void setDataPendingFlag(bool pending) {
    mDataPendingFlag = pending;
    mPendingDataLen = 0;
  }

  // 0.0 until a ClientDisplayConfiguration has been parsed.
  TmVersion getClientMLVersion() const { return {mClientMLMajor, mClientMLMinor}; }

 private:
  static constexpr int32_t kNotAuthenticated = -1;
  static constexpr int32_t kAuthenticated = 0;

  int buildMessage(eRfbServerMsgs id, const void* info, ByteWriter& out);
  int buildSecurityList(const uint8_t* mask, ByteWriter& out);
  int buildAuthChallenge(ByteWriter& out);
  bool isOffered(uint8_t securityType) const;

  static std::optional<uint64_t> extMsgLength(const uint8_t* data, size_t len);
  int parseVersion(const uint8_t* data, uint32_t len, RfbVersionInfo* version);
  uint8_t readSecurityType(ByteReader& in);
  TmClientDisplayConfig readClientDisplayConfig(ByteReader& in);

  // Given a whole message, or a whole payload, these fill its record and say whether it was valid.
  bool parseMessage(eRfbClientMsgs id, ByteReader& in, void* info);
  bool parseExtPayload(eTmExtensionMsg type, ByteReader& in, void* info);

  // Notes whether a message of `needed` bytes is still pending when `present` are there.
  bool updatePending(uint64_t needed, uint32_t present);

  uint8_t mSecurityTypes = 0;  // the eRfbSecurityMask last offered
  uint8_t mAuthChallenge[16] = {};
  int32_t mAuthStatus = kNotAuthenticated;
  uint32_t mClientMLMajor = 0;
  uint32_t mClientMLMinor = 0;
  uint32_t mPendingDataLen = 0;
  bool mDataPendingFlag = false;
};
