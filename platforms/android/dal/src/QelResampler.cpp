#include "QelResampler.h"

#include "QelTypes.h"

int QelResampler::init(int /*channels*/, int /*inRate*/, int /*outRate*/) { return QEL_SUCCESS; }

void QelResampler::deInit() {}

int QelResampler::exec(const char* /*in*/, int /*inLen*/, char* /*out*/, int /*outMax*/) {
  return 0;
}

int QelResampler::getSamplingRateValue(int /*rate*/) const { return QEL_FAILURE; }
