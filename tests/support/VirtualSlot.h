#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

// The place of a virtual function in its class's table. In the Itanium C++ ABI a pointer to it
// begins with that place's offset in bytes, plus 1 on most processors.
template <class Method>
size_t slotOf(Method method) {
  size_t offset = 0;
  std::memcpy(&offset, &method, sizeof offset);
  return offset / sizeof(void*);
}

template <class... Methods>
std::vector<size_t> slotsOf(Methods... methods) {
  return {slotOf(methods)...};
}
