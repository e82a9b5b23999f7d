#pragma once

// Marks what the shared library exports; everything else is hidden. A class that is marked also
// exports its table of virtual functions and its type information, and every member that is not
// marked QEL_HIDDEN.
#define QEL_EXPORT __attribute__((visibility("default")))
#define QEL_HIDDEN __attribute__((visibility("hidden")))

// Int-sized, so it can hold whatever a host passes.
enum QEL_FLAG : int { QEL_FALSE = 0, QEL_TRUE = 1 };

inline constexpr int QEL_SUCCESS = 0;
inline constexpr int QEL_FAILURE = -1;
