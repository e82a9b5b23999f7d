#include "Capture.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <set>
#include <sstream>

#include "Command.h"

namespace {

// Ports to put into the capture, whichever were used.
constexpr char kPorts[] = "50000,5900";
constexpr char kComplaint[] = "_ws.expert.message";

}  // namespace

Capture::Capture(Protocol protocol) : mProtocol(protocol), mDump("capture.txt") {}

void Capture::add(From from, const sim::Bytes& message, Fields expected) {
  mDump << (from == From::kHeadUnit ? "I" : "O") << " 000000" << std::hex << std::setfill('0');
  for (const int byte : message) mDump << ' ' << std::setw(2) << byte;
  mDump << std::endl;
  expected.emplace(kComplaint, "");
  mExpected.push_back(std::move(expected));
}

void Capture::verify() {
  const bool vnc = mProtocol == Protocol::kVnc;
  Command(std::string("text2pcap -q -D ") + (vnc ? "-T " : "-u ") + kPorts +
          " capture.txt capture.pcapng")
      .finish();

  std::set<std::string> names;
  for (const Fields& fields : mExpected) {
    for (const auto& field : fields) names.insert(field.first);
  }
  std::string tshark = "tshark -n -r capture.pcapng -T fields -d ";
  // Left alone, tshark takes payload type 99 for redundant audio.
  tshark += vnc ? "tcp.port==5900,vnc" : "udp.port==5900,rtp -d rtp.pt==99,data";
  for (const std::string& name : names) tshark += " -e " + name;

  std::istringstream rows(Command(tshark).finish());
  for (size_t i = 0; i < mExpected.size(); ++i) {
    std::string row;
    ASSERT_TRUE(std::getline(rows, row)) << "tshark found only " << i << " packets";
    std::istringstream columns(row);
    Fields found;
    for (const std::string& name : names) std::getline(columns, found[name], '\t');
    for (const auto& [name, value] : mExpected[i]) {
      EXPECT_EQ(found[name], value) << name << " in packet " << i + 1;
    }
  }
}
