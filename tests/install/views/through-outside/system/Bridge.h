#pragma once

// Stands for a header outside the folder compared that includes one of the folder's headers.
#include "../Tone.h"
