#pragma once

// A base that only the library's view has virtual. The fields lie where they would either way, but
// the library finds the base through the virtual table, which a host's objects do not fill so.
struct Root {
  int value;
};

#ifdef THE_LIBRARY
#define ROOT_BASE virtual Root
#else
#define ROOT_BASE Root
#endif

class Leaf : public ROOT_BASE {
 public:
  virtual void grow();
};
