#pragma once

// Stands for a type of the system's headers that changes with a definition, as off_t does with
// _FILE_OFFSET_BITS on a 32-bit device. It is not among the headers compared.
#ifdef THE_LIBRARY
typedef long Word;
#else
typedef int Word;
#endif
