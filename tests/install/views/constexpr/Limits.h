#pragma once

// A function that only the library's view has constexpr: a host may not use it where a constant is
// needed, and a host built with it calls for a value that the library may change.
#ifdef THE_LIBRARY
#define LIMIT_SPECIFIER constexpr
#else
#define LIMIT_SPECIFIER
#endif

class Limits {
 public:
  LIMIT_SPECIFIER int maximum() const { return 16; }
  virtual void apply();
};
