#pragma once

// A function that only the library's view has inline: the library exports no symbol for it, and a
// host, which sees an ordinary function, calls one that is not there.
#ifdef THE_LIBRARY
#define MIX_SPECIFIER inline
#else
#define MIX_SPECIFIER
#endif

class Mixer {
 public:
  MIX_SPECIFIER void mix();
  virtual void flush();
};
