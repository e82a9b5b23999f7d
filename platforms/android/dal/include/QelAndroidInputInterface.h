#pragma once

#include "CountedInstance.h"
#include "IJQelDeviceMngr.h"
#include "QelDeviceMngr.h"
#include "QelDisplayInterface.h"
#include "QelInputInterface.h"

// Injects through the host's device manager. Holds a reference on that and on the display.
//
// sendKeyEvent() may be called on any thread; the rest is for the "VNCManager" task.
class QelAndroidInputInterface final : public QelInputInterface {
 public:
  QelAndroidInputInterface();
  ~QelAndroidInputInterface() override;
  QelAndroidInputInterface(const QelAndroidInputInterface&) = delete;
  QelAndroidInputInterface& operator=(const QelAndroidInputInterface&) = delete;

  void sendPointerEvent(int buttonMask, int x, int y) override;
  void sendTouchEvent(int count, TouchPointerParams points[]) override;
  int sendKeyEvent(int action, int key) override;
  // DEVICE_ORIENTATION_CHANGED, with a pointer to the new orientation.
  void handleEvents(int evt, void* data) override;
  QelInputConfig getconfig() override;

  // Turns a point of the landscape picture into the panel's own coordinates.
  void translate_xy(int& x, int& y) const;

 private:
  uint16_t mNativeHeight = 0;
  uint32_t mOrientation = QEL_FB_ORIENTATION_LANDSCAPE;
  CountedRef<QelDisplayInterface> mDisplay;
  // Taken only once the display has answered.
  CountedRef<QelDeviceMngr> mDeviceMngr;
  IJQelDeviceMngr* pJQELInstance = nullptr;
  bool mLeftBtnClicked = false;
  // The phone has no other buttons; these only appear in the log.
  const bool mRightBtnClicked = false;
  const bool mMiddleBtnClicked = false;
};
