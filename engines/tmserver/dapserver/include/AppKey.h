#pragma once

#include "CryptoObjects.h"

// A copy of what getVncAppPrivateKey() returns, for the library's own threads: the host may replace
// or delete the key at any moment. Empty when there is no key, or no memory.
CryptoBuffer copyVncAppPrivateKey();
