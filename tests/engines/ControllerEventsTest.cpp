#include <gtest/gtest.h>

#include <iterator>

#include "TMSController.h"
#include "TestLog.h"

namespace {

constexpr int kUnknown[] = {0, 5, 60};

// Posts what the current state should leave alone, then `marker`, which it handles, and returns
// how many of those it logged as unhandled.
template <size_t kCount>
size_t unhandledOf(const TestLog& log, const int (&events)[kCount], const char* marker,
                   int markerEvent) {
  const size_t before = log.count(" UNHANDLED ");
  int data = 0;
  for (const int evt : events) TMSController::postMsg(evt, &data);
  for (const int evt : kUnknown) TMSController::postMsg(evt, &data);
  TMSController::postMsg(markerEvent, &data);
  EXPECT_TRUE(log.waitFor(marker));
  return log.count(" UNHANDLED ") - before - std::size(kUnknown);
}

}  // namespace

// Any event outside a state's column is logged and changes nothing; the three adapters' reports of
// an init move the controller on, even with nothing set up.
TEST(ControllerEvents, EachStateLeavesTheRowsOutsideItsColumn) {
  TestLog log(QEL_LOG_INFO | QEL_LOG_ERROR);
  TMSController controller;
  ASSERT_TRUE(controller.startTasks());
  const int notWhenOff[] = {2,  3,  4,  6,  26, 39, 43, 30, 27, 40, 46, 31,
                            28, 41, 47, 33, 34, 35, 36, 37, 44, 52, 45, 53};
  EXPECT_EQ(unhandledOf(log, notWhenOff, " TMSC_EVT_SELF_VNC_INIT_DONE handle ",
                        TMSC_EVT_SELF_VNC_INIT_DONE),
            std::size(notWhenOff));
  EXPECT_EQ(controller.getState(), TMS_STATE_OFF);

  TMSController::postMsg(TMSC_EVT_SELF_UPNP_INIT_DONE, &controller);
  TMSController::postMsg(TMSC_EVT_SELF_MEDIA_INIT_DONE, &controller);
  const int notWhenOn[] = {1, 3, 25, 38, 42, 27, 40, 46, 31, 33, 34, 35, 36, 44};
  EXPECT_EQ(unhandledOf(log, notWhenOn, " TMSC_EVT_SELF_UPNP_START_DONE handle ",
                        TMSC_EVT_SELF_UPNP_START_DONE),
            std::size(notWhenOn));
  EXPECT_EQ(log.count(" TMSC_EVT_SELF_UPNP_INIT_DONE handle "), 1U);
  EXPECT_EQ(controller.getState(), TMS_STATE_ON);
}
