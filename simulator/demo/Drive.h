#pragma once

namespace demo {

// Takes the library through one drive with the simulated head unit, printing a line for each step
// and writing what the head unit saw and heard into the working folder. Throws sim::Failure.
void drive();

}  // namespace demo
