#pragma once

// A class whose body changes with a definition, which the comparison of views must catch.
class Varying {
 public:
  virtual void shared();
#ifdef THE_LIBRARY
  virtual void ownedByTheLibrary();
  int mState = 0;
#endif
};
