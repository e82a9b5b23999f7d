#pragma once

// An inline body whose operator a macro turns round under NDEBUG; the folder's other header reaches
// it through a header outside the folder before a host includes it.
#ifdef NDEBUG
#define TONE_STEP +
#else
#define TONE_STEP -
#endif

inline int nextTone(int tone) { return tone TONE_STEP 1; }
