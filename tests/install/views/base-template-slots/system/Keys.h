#pragma once

// Stands for a class template in a header outside the folder compared that declares one more
// virtual function with a definition: each slot after it moves, so a host's call runs another
// function. Clang shows nothing of the instance that a class derives from, only of the template.
template <typename Self>
class Keys {
 public:
#ifdef THE_LIBRARY
  virtual void press(Self& self);
#endif
  virtual void release(Self& self);
};
