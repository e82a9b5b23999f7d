#pragma once

// Marks what the shared library exports; everything else is hidden.
#define QEL_EXPORT __attribute__((visibility("default")))

// Int-sized, so it can hold whatever a host passes.
enum QEL_FLAG : int { QEL_FALSE = 0, QEL_TRUE = 1 };

inline constexpr int QEL_SUCCESS = 0;
inline constexpr int QEL_FAILURE = -1;
