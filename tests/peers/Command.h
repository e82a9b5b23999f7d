#pragma once

#include <cstdio>
#include <memory>
#include <string>

// A shell command that runs beside the test, for kPatience at most. Throws sim::Failure.
class Command {
 public:
  explicit Command(const std::string& line);

  // Reads the command's output up to a line that holds `lead`, and returns what follows on it.
  std::string readAfter(const std::string& lead);
  // Waits for the command to succeed, and returns the rest of its output.
  std::string finish();

 private:
  bool readLine(std::string& line);

  const std::string mLine;
  std::unique_ptr<FILE, int (*)(FILE*)> mOutput;
};
