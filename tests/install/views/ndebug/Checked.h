#pragma once

// A class that has one more field in a build without NDEBUG. The library is built without it; a
// host built with it sees the class otherwise.
class Checked {
 public:
  virtual void check();
#ifndef NDEBUG
  int mChecks = 0;
#endif
};
