#include "TMSInterface.h"

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_ENGINE);

namespace {

const char* printable(const unsigned char* text) {
  return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

ITmsInterface* ITmsInterface::getInstance() {
  QEL_TRACE();
  return new TMSInterface;
}

void TMSInterface::releaseInstance() {
  QEL_TRACE();
  delete this;
}

void TMSInterface::setVncOrientation(unsigned char* text) {
  QEL_INFO("setVncOrientation : Enter %s ", printable(text));
  mController.setVncOrientation(text);
}

void TMSInterface::setVncEncodingMode(unsigned char* text) {
  QEL_INFO("setVncEncodingMode Enter Encoding Mode= %s", printable(text));
  mController.setVncEncodingMode(text);
}

void TMSInterface::setVncEnable(QEL_FLAG enable) {
  QEL_INFO("setVncEnable Enter Encoding Mode= %d", enable);
  mController.setVncEnable(enable);
}
