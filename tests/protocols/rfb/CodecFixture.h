#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "RfbProtocol.h"

using Bytes = std::vector<uint8_t>;
// The numbers of a record, in order, to compare at once.
using Fields = std::vector<int64_t>;

// "80 0C 0004" as bytes. Blanks only help the reader.
inline Bytes hex(std::string digits) {
  digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
  Bytes bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline Bytes text(std::string_view characters) { return {characters.begin(), characters.end()}; }

inline Bytes operator+(Bytes head, const Bytes& tail) {
  for (const uint8_t byte : tail) head.push_back(byte);
  return head;
}

inline Bytes firstBytes(Bytes bytes, size_t count) {
  bytes.resize(count);
  return bytes;
}

// Gives the codec heap blocks of exactly the size it is told, so that AddressSanitizer sees any
// access beyond them.
class CodecFixture : public testing::Test {
 protected:
  static constexpr uint32_t kUntouched = 0xDEADBEEF;

  struct Built {
    int result;
    uint32_t length;
    Bytes bytes;
  };

  template <class Id>
  Built tryBuild(Id id, const void* info) {
    Built built{0, kUntouched, Bytes(RfbProtocol::kSendBufferBytes, 0xEE)};
    if constexpr (std::is_same_v<Id, eRfbServerMsgs>) {
      built.result = codec.RfbMsgBuilder(id, info, built.bytes.data(), &built.length);
    } else {
      built.result = codec.TMExtMsgBuilder(id, info, built.bytes.data(), &built.length);
    }
    built.bytes.resize(built.length == kUntouched ? 0 : built.length);
    return built;
  }

  template <class Id>
  Bytes build(Id id, const void* info = nullptr) {
    const Built built = tryBuild(id, info);
    EXPECT_EQ(built.result, RFB_OK);
    return built.bytes;
  }

  // The result of a build that must not report any bytes.
  template <class Id>
  int buildNothing(Id id, const void* info = nullptr) {
    const Built built = tryBuild(id, info);
    EXPECT_EQ(built.length, kUntouched);
    return built.result;
  }

  int parse(eRfbClientMsgs id, const Bytes& bytes, void* info) {
    return codec.RfbMsgParser(id, exactCopy(bytes).get(), bytes.size(), info);
  }

  int parse(eTmExtensionMsg type, const Bytes& bytes, void* info) {
    return codec.TMExtMsgParser(type, exactCopy(bytes).get(), bytes.size(), info);
  }

  static std::optional<uint64_t> lengthOf(const Bytes& bytes) {
    return RfbProtocol::clientMsgLength(exactCopy(bytes).get(), bytes.size());
  }

  // Parses a message of the connected state as it would arrive byte by byte, and then with the
  // start of another behind it. Its length is known once `headerBytes` of it are there.
  template <class Record, class Id>
  Record parseGrowing(Id id, const Bytes& message, size_t headerBytes = 0) {
    Record record{};
    for (size_t size = 0; size < message.size(); ++size) {
      SCOPED_TRACE(testing::Message() << "message " << id << " cut to " << size << " bytes");
      expectCutOff(id, firstBytes(message, size), message.size(), headerBytes, &record);
    }
    const Bytes followed = message + hex("FF FF FF FF");
    Record other{};
    EXPECT_EQ(parse(id, followed, &other), static_cast<int>(message.size()));
    EXPECT_EQ(lengthOf(followed), message.size());
    EXPECT_FALSE(codec.getDataPendingFlag());
    EXPECT_EQ(codec.getPendingDataLen(), 0U);
    EXPECT_EQ(parse(id, message, &record), static_cast<int>(message.size()));
    return record;
  }

  RfbProtocol codec;

 private:
  static std::unique_ptr<uint8_t[]> exactCopy(const Bytes& bytes) {
    auto copy = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return copy;
  }

  template <class Id>
  void expectCutOff(Id id, const Bytes& start, size_t whole, size_t headerBytes, void* record) {
    const bool headerIsCut = start.size() < headerBytes;
    EXPECT_EQ(parse(id, start, record), headerIsCut ? RFB_INVALID : RFB_INCOMPLETE);
    if (headerIsCut || start.empty()) {
      EXPECT_EQ(lengthOf(start), std::nullopt);
      return;
    }
    EXPECT_EQ(lengthOf(start), whole);
    EXPECT_TRUE(codec.getDataPendingFlag());
    EXPECT_EQ(codec.getPendingDataLen(), whole - start.size());
  }
};
