#pragma once

#include <sstream>
#include <stdexcept>

namespace sim {

// Thrown by a step of the simulated head unit or audio service that did not go as it should.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <class... Words>
[[noreturn]] void fail(const Words&... words) {
  std::ostringstream reason;
  (reason << ... << words);
  throw Failure(reason.str());
}

}  // namespace sim
