#pragma once

// A conversion that only the library's view has explicit: a host converts without a word where the
// library's own code may not.
#ifdef THE_LIBRARY
#define CONVERSION_SPECIFIER explicit
#else
#define CONVERSION_SPECIFIER
#endif

class Volume {
 public:
  CONVERSION_SPECIFIER operator bool() const;
  virtual void set(int level);
};
