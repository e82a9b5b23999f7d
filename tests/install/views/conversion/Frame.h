#pragma once

#include "system/Surface.h"

// An inline body that converts to a base in the library's view alone: a host reads the field at its
// own offset, not where the library put it.
class Frame {
 public:
  static int depthOf(const void* surface) { return static_cast<const Surface*>(surface)->depth; }
  virtual void draw();
};
