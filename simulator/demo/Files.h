#pragma once

#include <string>

#include "Picture.h"
#include "Wire.h"

namespace demo {

// Both throw sim::Failure when the file cannot be written.
void writePng(const std::string& path, const sim::Picture& picture);
// 48 kHz stereo.
void writeWav(const std::string& path, const sim::Samples& samples);

}  // namespace demo
