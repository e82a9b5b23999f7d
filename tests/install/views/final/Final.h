#pragma once

// A listener that only the library's view has final, as the device events' listener once had: its
// compiler calls the functions directly, and a host's override is never called.
#ifdef THE_LIBRARY
#define FINAL_IN_THE_LIBRARY final
#else
#define FINAL_IN_THE_LIBRARY
#endif

class Listener FINAL_IN_THE_LIBRARY {
 public:
  virtual ~Listener();
  virtual void onEvent(int evt);
};
