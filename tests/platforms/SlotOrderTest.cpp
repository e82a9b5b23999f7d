#include <gmock/gmock.h>

#include "IJQelDeviceMngr.h"
#include "IJQelSingleTimer.h"
#include "Listener.h"
#include "QelAndroidDisplayIntfImpl.h"
#include "VirtualSlot.h"

using testing::ElementsAre;

// A host and a display library that were compiled apart call these by number.

namespace {

TEST(SlotOrder, OfCallbacksAndTheTimer) {
  EXPECT_THAT(
      slotsOf(&Callback::cb, &Listener::handleEvents, &QelDeviceEvtListener::onEvent,
              &IJQelSingleTimer::nativeTimerEvent, &IJQelSingleTimer::registerTimerCallback),
      ElementsAre(2, 2, 0, 4, 5));
}

TEST(SlotOrder, OfTheDeviceManager) {
  using M = IJQelDeviceMngr;
  EXPECT_THAT(
      slotsOf(&M::init, &M::deinit, &M::getDisplayInfo, &M::getDeviceStatus, &M::setDeviceStatus,
              &M::registerEvent, &M::unregisterEvent, &M::resetOrientation, &M::notifyContentRules,
              &M::sendKeyEvent, &M::sendPointerEvent, &M::sendTouchEvent, &M::initCallAudio,
              &M::deInitCallAudio, &M::getNativeDimension, &M::getFramebufferOf,
              &M::setLockedDisplay, &M::handleRTPServer, &M::handleRTPClient),
      ElementsAre(2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22));
}

TEST(SlotOrder, OfTheDisplayObject) {
  using D = QelAndroidDisplayIntfImpl;
  EXPECT_THAT(slotsOf(&D::getDisplayConfig, &D::reset, &D::getDisplayBufferQueue,
                      &D::setDisplaySurface, &D::setEncodingProperties, &D::getDisplayBuffer,
                      &D::fillBuffer, &D::setEncoding, &D::setScaledDimension),
              ElementsAre(2, 3, 4, 5, 6, 7, 8, 9, 10));
}

}  // namespace
