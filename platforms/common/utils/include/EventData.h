#pragma once

#include <cstdint>

// Many events carry a small number in their data pointer itself.

inline void* toEventData(intptr_t value) { return reinterpret_cast<void*>(value); }

inline intptr_t fromEventData(const void* data) { return reinterpret_cast<intptr_t>(data); }
