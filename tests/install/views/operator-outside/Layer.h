#pragma once

// An inline body whose operator comes from a header outside the folder, turned round by a macro
// that this header defines with a definition: a host runs its own copy, which subtracts.
#ifdef THE_LIBRARY
#define ADDITIVE_BLEND
#endif
#include "system/Blend.h"

class Layer {
 public:
  int blend(int under) const { return BLEND(mValue, under); }
  virtual void draw();

 private:
  int mValue = 0;
};
