#pragma once

#include "system/Measure.h"

struct Celsius;

// A return type that is the same name in both views, and another type behind it. The return type
// is not part of a function's symbol, so nothing but the type tells.
class Sensor {
 public:
  virtual Measure<Celsius> read();
};
