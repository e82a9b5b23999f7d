#pragma once

// Stands for a base class in a header outside the folder compared, whose virtual functions come in
// another order with a definition: a host that calls b() runs the library's a().
class Controls {
 public:
#ifdef THE_LIBRARY
  virtual void a();
  virtual void b();
#else
  virtual void b();
  virtual void a();
#endif
};
