#include "QelAndroidInputInterface.h"

#include <utility>

#include "LibraryScope.h"
#include "Logging.h"
#include "QelDeviceMngr.h"

QEL_LOG_MODULE(QEL_MOD_DAL);

namespace {

constexpr int kLeftButton = 1;
constexpr int kNoPointerId = -1;

}  // namespace

std::unique_ptr<QelInputInterface> createInputInterface() {
  return std::make_unique<QelAndroidInputInterface>();
}

QelAndroidInputInterface::QelAndroidInputInterface()
    : mDisplay(CountedRef<QelDisplayInterface>::take()) {
  QEL_TRACE();
  mOrientation = mDisplay->getDisplayOrientation();
  QelDisplayConfig config{};
  if (mDisplay->getDisplayConfig(config) != QEL_SUCCESS) {
    QEL_ERROR("QelAndroidInputInterface: getDisplayConfig failed");
    return;
  }
  QEL_DEBUG("native width:%d, height:%d", config.ui16_nativeWidth, config.ui16_nativeHeight);
  mNativeHeight = config.ui16_nativeHeight;
  mDeviceMngr = CountedRef<QelDeviceMngr>::take();
  pJQELInstance = mDeviceMngr->getDeviceMngr();
}

QelAndroidInputInterface::~QelAndroidInputInterface() {
  mDeviceMngr.reset();
  mDisplay.reset();
  QEL_INFO(" Exit");
}

void QelAndroidInputInterface::sendPointerEvent(int buttonMask, int x, int y) {
  if (!pJQELInstance) {
    QEL_ERROR(" sendPointerEvent (pJQELInstance == NULL)");
    return;
  }
  QEL_INFO(" sendPointerEvent left %d right %d middle %d mask %d x %d y %d", mLeftBtnClicked,
           mRightBtnClicked, mMiddleBtnClicked, buttonMask, x, y);
  const bool down = buttonMask & kLeftButton;
  const bool wasDown = std::exchange(mLeftBtnClicked, down);
  if (!down && !wasDown) {
    QEL_INFO(" Enter Mone Dropped");
    return;
  }
  const LibraryScope inHost;
  pJQELInstance->sendPointerEvent(x, y, down ? QEL_INPUT_PRESS : QEL_INPUT_RELEASE, kNoPointerId);
}

void QelAndroidInputInterface::sendTouchEvent(int count, TouchPointerParams points[]) {
  if (!pJQELInstance) {
    QEL_ERROR(" sendTouchEvent (pJQELInstance == NULL)");
    return;
  }
  const LibraryScope inHost;
  pJQELInstance->sendTouchEvent(count, points);
}

int QelAndroidInputInterface::sendKeyEvent(int action, int key) {
  if (!pJQELInstance) {
    QEL_ERROR(" sendKeyEvent (pJQELInstance == NULL)");
    return QEL_FAILURE;
  }
  const LibraryScope inHost;
  return pJQELInstance->sendKeyEvent(action, key);
}

void QelAndroidInputInterface::handleEvents(int evt, void* data) {
  if (evt != DEVICE_ORIENTATION_CHANGED) {
    QEL_ERROR("unhandled event: %d", evt);
  } else if (data) {
    mOrientation = *static_cast<const uint32_t*>(data);
  }
}

QelInputConfig QelAndroidInputInterface::getconfig() {
  // One knob, which does everything but pull.
  QelInputConfig config{};
  config.nPullZ = -1;
  QEL_INFO(" keypad = %d", config.keypad);
  QEL_INFO(" mouse = %d", config.mouse);
  QEL_INFO(" trackball = %d", config.trackball);
  QEL_INFO(" touch_mt = %d", config.touch_mt);
  QEL_INFO(" touch = %d", config.touch);
  QEL_INFO(" dialpad = %d", config.dialpad);
  QEL_INFO(" alphakey = %d", config.alphakey);
  QEL_INFO(" nShiftX   = %d", config.nShiftX);
  QEL_INFO(" nShiftY   = %d", config.nShiftY);
  QEL_INFO(" nShiftXY  = %d", config.nShiftXY);
  QEL_INFO(" nPullZ    = %d", config.nPullZ);
  QEL_INFO(" nPushZ    = %d", config.nPushZ);
  QEL_INFO(" nRotateX  = %d", config.nRotateX);
  QEL_INFO(" nRotateY  = %d", config.nRotateY);
  QEL_INFO(" nRotateZ  = %d", config.nRotateZ);
  return config;
}

void QelAndroidInputInterface::translate_xy(int& x, int& y) const {
  if (mOrientation == QEL_FB_ORIENTATION_LANDSCAPE) {
    QEL_INFO("Landscape conversion");
    y = std::exchange(x, mNativeHeight - 1 - y);
  } else if (mOrientation == QEL_FB_ORIENTATION_PORTRAIT) {
    QEL_INFO(" no co-oridnates translation required");
  }
}
