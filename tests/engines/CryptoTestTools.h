#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline uint8_t* bytesOf(std::string& text) { return reinterpret_cast<uint8_t*>(text.data()); }

inline std::string hex(const std::vector<uint8_t>& bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : bytes) text += {kDigits[byte >> 4], kDigits[byte & 15]};
  return text;
}

inline std::string load(const char* path) {
  std::ostringstream contents;
  contents << std::ifstream(path, std::ios::binary).rdbuf();
  return contents.str();
}

inline void save(const char* path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// Calls a function whose last argument receives the length of the buffer that it returns, and frees
// that buffer. Empty when the function fails.
template <typename Function, typename... Arguments>
std::string bufferFrom(Function function, Arguments... arguments) {
  uint32_t length = 1;
  void* const buffer = function(arguments..., &length);
  EXPECT_EQ(buffer == nullptr, length == 0);
  const std::string contents = buffer ? std::string(static_cast<char*>(buffer), length) : "";
  std::free(buffer);
  return contents;
}

// Runs the openssl command, which must succeed, and returns what it printed.
inline std::string openssl(const std::string& arguments) {
  const int status = std::system(("openssl " + arguments + " >openssl.out 2>openssl.err").c_str());
  EXPECT_EQ(status, 0) << "openssl " << arguments << "\n" << load("openssl.err");
  return load("openssl.out");
}
