#include "Command.h"

#include "Failure.h"
#include "Monitor.h"

namespace {

std::string bounded(const std::string& line) {
  return "timeout -s KILL " + std::to_string(sim::kPatience.count()) + " " + line;
}

}  // namespace

Command::Command(const std::string& line)
    : mLine(line), mOutput(popen(bounded(line).c_str(), "re"), pclose) {
  if (!mOutput) sim::fail("cannot start ", mLine);
}

std::string Command::readAfter(const std::string& lead) {
  for (std::string line; readLine(line);) {
    if (const size_t at = line.find(lead); at != line.npos) return line.substr(at + lead.size());
  }
  sim::fail("no \"", lead, "\" in the output of ", mLine);
}

std::string Command::finish() {
  std::string output;
  for (std::string line; readLine(line);) output += line + '\n';
  if (const int status = pclose(mOutput.release()); status != 0) {
    sim::fail(mLine, " ended with status ", status, " after\n", output);
  }
  return output;
}

bool Command::readLine(std::string& line) {
  line.clear();
  for (int c; (c = std::fgetc(mOutput.get())) != EOF; line += static_cast<char>(c)) {
    if (c == '\n') return true;
  }
  return !line.empty();
}
