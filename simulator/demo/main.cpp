#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <regex>

#include "Drive.h"
#include "Failure.h"
#include "Phone.h"

namespace {

constexpr char kUsage[] =
    "usage: demo [--serve ADDRESS:PORT]\n"
    "\n"
    "Runs the library through one drive between the simulated phone and head unit, and writes\n"
    "what the head unit saw and heard as PNG and WAV files.\n"
    "\n"
    "  --serve ADDRESS:PORT  keep the simulated phone up for an outside head unit, until Ctrl-C\n";
constexpr int kExitUsage = 2;

std::optional<sim::Host::Options> parseEndpoint(const std::string& text) {
  std::smatch match;
  if (!std::regex_match(text, match, std::regex("([0-9.]+):([0-9]{1,5})"))) return std::nullopt;
  const int port = std::stoi(match[2]);
  if (port > UINT16_MAX) return std::nullopt;
  sim::Host::Options options;
  options.address = match[1];
  options.port = static_cast<uint16_t>(port);
  return options;
}

void serve(const sim::Host::Options& options) {
  // Blocked before any thread starts, so that all inherit the mask and only the wait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  demo::Phone phone(options);
  sim::Host::createAttestationKey();
  if (!phone.host.init() || !phone.host.start()) {
    throw sim::Failure("cannot listen on " + options.address + ":" + std::to_string(options.port));
  }
  std::cout << "serving on " << options.address << ':' << phone.host.port() << "; Ctrl-C ends it"
            << std::endl;
  const timespec reactionTime{0, 20'000'000};
  while (sigtimedwait(&stopSignals, nullptr, &reactionTime) < 0) phone.react();
}

}  // namespace

int main(int argc, char** argv) try {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const bool serving = arguments.size() == 2 && arguments[0] == "--serve";
  if (arguments.empty()) {
    demo::drive();
  } else if (arguments[0] == "--help") {
    std::cout << kUsage;
  } else if (const auto options = serving ? parseEndpoint(arguments[1]) : std::nullopt) {
    serve(*options);
  } else {
    std::cerr << kUsage;
    return kExitUsage;
  }
  return EXIT_SUCCESS;
} catch (const std::exception& failure) {
  std::cerr << "failed: " << failure.what() << '\n';
  return EXIT_FAILURE;
}
