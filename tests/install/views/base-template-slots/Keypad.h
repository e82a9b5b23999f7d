#pragma once

#include "system/Keys.h"

// A class whose own declarations and layout are the same in both views; its base's slots are not.
class Keypad : public Keys<Keypad> {
 public:
  virtual void light();
};
