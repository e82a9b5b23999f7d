// Runs the README's host as a host application would: it serves a simulated head unit, then shuts
// the library down, after which no thread of the library's may remain.
#include <filesystem>
#include <iostream>
#include <vector>

#include "ClockTimer.h"
#include "Device.h"
#include "Failure.h"
#include "HeadUnit.h"
#include "readme_host.h"

namespace {

constexpr uint16_t kPort = 5900;  // the README's

// The library's life as the events of its commands tell it. The head unit may connect only once the
// library listens, after the start's event.
class WatchedHost : public Host {
 public:
  int cb(int evt, void* data) override {
    const int answer = Host::cb(evt, data);
    if (evt != HOST_EVT_REGISTER_APPCNTXT_INFO) events.add(evt);
    return answer;
  }

  sim::Recorder<int> events;
};

long threads() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return std::distance(begin(tasks), end(tasks));
}

void serveOneHeadUnit() {
  unsigned char address[] = "127.0.0.1";
  sim::Device phone;
  WatchedHost host;
  host.serve(address, phone.newManager(), new sim::ClockTimer);
  if (host.events.take(2) != std::vector<int>{HOST_EVT_INIT_DONE, HOST_EVT_START_DONE}) {
    throw sim::Failure("the library did not start");
  }
  sim::HeadUnit car(kPort);
  car.negotiate();
  car.fetchPicture();
  host.shutDown();
  car.awaitClose();
  if (host.events.take() != std::vector<int>{HOST_EVT_STOP_DONE, HOST_EVT_DEINIT_DONE}) {
    throw sim::Failure("the library was not stopped and deinitialised, in that order");
  }
}

}  // namespace

int main() try {
  serveOneHeadUnit();
  if (const long count = threads(); count != 1) {
    throw sim::Failure(std::to_string(count - 1) + " threads outlived the library's release");
  }
  std::cout << "the README's host served a head unit and shut down\n";
  return EXIT_SUCCESS;
} catch (const std::exception& failure) {
  std::cerr << "the README's host failed: " << failure.what() << '\n';
  return EXIT_FAILURE;
}
