#pragma once

// Stands for a header outside the folder compared whose macro reads one that the including header
// defines.
#ifdef ADDITIVE_BLEND
#define BLEND(a, b) ((a) + (b))
#else
#define BLEND(a, b) ((a) - (b))
#endif
