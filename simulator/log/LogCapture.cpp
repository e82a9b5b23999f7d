/*
 * Implements Android's log function so that log lines go to the innermost LogCapture, or to stderr
 * when there is none. One mutex guards the current capture and each write, so a capture cannot
 * disappear while a line is being added to it. Captures nest like a stack and must be destroyed in
 * reverse order of creation.
 */
#include "LogCapture.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "Logcat.h"

namespace sim {
namespace {

constexpr size_t kMaxLineBytes = 8192;

std::mutex gMutex;
LogCapture* gCapture = nullptr;

// Counts lines, not occurrences: a line that holds the text twice counts once.
size_t countIn(const std::vector<LogCapture::Line>& lines, std::string_view text) {
  return std::count_if(lines.begin(), lines.end(), [&](const LogCapture::Line& line) {
    return line.text.find(text) != std::string::npos;
  });
}

void write(int priority, const char* tag, std::string_view text) {
  const std::lock_guard lock(gMutex);
  if (gCapture) {
    gCapture->lines.add({priority, tag, std::string(text)});
    return;
  }
  // The format below adds its own line end. Captured lines keep theirs.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  const bool known = priority >= LOGCAT_VERBOSE && priority <= LOGCAT_ERROR;
  std::fprintf(stderr, "%c/%s: %.*s\n", known ? "VDIWE"[priority - LOGCAT_VERBOSE] : '?', tag,
               static_cast<int>(text.size()), text.data());
}

}  // namespace

LogCapture::LogCapture() {
  const std::lock_guard lock(gMutex);
  mPrevious = std::exchange(gCapture, this);
}

LogCapture::~LogCapture() {
  const std::lock_guard lock(gMutex);
  gCapture = mPrevious;
}

size_t LogCapture::count(std::string_view text) const {
  return lines.read([&](const std::vector<Line>& all) { return countIn(all, text); });
}

bool LogCapture::waitFor(std::string_view text, size_t times) const {
  return lines.waitUntil([&](const std::vector<Line>& all) { return countIn(all, text) >= times; });
}

}  // namespace sim

int __android_log_print(int priority, const char* tag, const char* format, ...) {
  char text[sim::kMaxLineBytes];
  va_list arguments;
  va_start(arguments, format);
  // Longer texts are cut to 8191 bytes and a terminator, yet the returned length is that of the
  // full text. A formatting error is negative and logs nothing.
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length >= 0) sim::write(priority, tag, text);
  return length;
}
