#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Wire.h"

// Traffic that a test has sent and received, as tshark understands it. The capture file is made
// from the bytes, so nothing needs the right to listen on a network interface.
class Capture {
 public:
  enum class Protocol { kVnc, kRtp };
  enum class From { kHeadUnit, kPhone };
  // The fields of one message or packet. One that occurs several times has its values joined by
  // commas.
  using Fields = std::map<std::string, std::string>;

  explicit Capture(Protocol protocol);

  // Adds a message, and the values that tshark is to find in it.
  void add(From from, const sim::Bytes& message, Fields expected);

  // Fails the test for each value that tshark does not find, and for each complaint that it has.
  void verify();

 private:
  const Protocol mProtocol;
  std::ofstream mDump;
  std::vector<Fields> mExpected;
};
