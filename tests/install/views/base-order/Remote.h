#pragma once

#include "system/Controls.h"

// A class whose own declarations and layout are the same in both views; its base's slots are not.
class Remote : public Controls {
 public:
  virtual void c();
};
