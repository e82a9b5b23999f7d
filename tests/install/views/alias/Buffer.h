#pragma once

#include "system/Word.h"

// A parameter whose type is the same name in both views, and another type behind it.
class Buffer {
 public:
  virtual void resize(Word length);
};
