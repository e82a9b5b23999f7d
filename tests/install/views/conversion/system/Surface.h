#pragma once

// Stands for a header outside the folder compared whose class takes a field from a base with a
// definition, and declares it itself without. Only an inline body names the class.
struct Plane {
  int depth;
};

#ifdef THE_LIBRARY
struct Header {
  int tag;
};
struct Surface : Header, Plane {};
#else
struct Surface {
  int depth;
  int tag;
};
#endif
