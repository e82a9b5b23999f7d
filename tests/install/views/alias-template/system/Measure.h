#pragma once

// Stands for a header outside the folder compared whose alias template names another type with a
// definition. A host that reads an int where the library returns a double reads nonsense.
#ifdef THE_LIBRARY
template <typename Unit>
using Measure = double;
#else
template <typename Unit>
using Measure = int;
#endif
