#pragma once

#include "system/Bridge.h"

class Speaker {
 public:
  virtual void play(int tone);
};
