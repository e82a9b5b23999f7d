#pragma once

// The same text in both views, yet the library's compile line makes its enumerations one byte.
enum Order { kAscending, kDescending };

class Sorter {
 public:
  virtual void sort(Order order);
};
