#pragma once

// A constant whose value changes with a definition.
class Text {
 public:
#ifdef THE_LIBRARY
  static constexpr int kLimit = 255;
#else
  static constexpr int kLimit = 127;
#endif
  virtual void set(const char* text);
};
