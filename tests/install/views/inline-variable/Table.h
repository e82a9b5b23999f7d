#pragma once

// A static member that only the library's view has inline: the library defines no symbol for it
// that a host, which sees an ordinary declaration, could link.
#ifdef THE_LIBRARY
#define TABLE_SPECIFIER inline
#else
#define TABLE_SPECIFIER
#endif

class Table {
 public:
  static TABLE_SPECIFIER const int kRows = 8;
  virtual void fill();
};
