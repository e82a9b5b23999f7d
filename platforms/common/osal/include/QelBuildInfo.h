#pragma once

#include "QelTypes.h"

class QelBuildInfo {
 public:
  // Writes the 15-character version and its terminator; fails when `length` is less than 16.
  // A library built on 5 March 2015 at 09:07 answers 1.1.IC05.0907.R.
  QEL_EXPORT static int getVersion(char* buffer, int length);
};
