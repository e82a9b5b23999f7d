/*
 * Takes the audio applications, playback as RTP_APP_SERVER and the microphone as RTP_APP_CLIENT,
 * through start, stop and deinit with a simulated car at the other end. An application occupies
 * its slot until it is stopped, and a pending stop of the library waits for that. Much of this
 * progress shows only in the log, so the tests wait for a line there before they take the next
 * step.
 */
#include "SystemFixture.h"

namespace {

using AudioApplications = SystemTest;

TEST_F(AudioApplications, HoldTheStopUpUntilTheHostHasStoppedThem) {
  initAndStart();
  startPlayback();
  startMicrophone();
  startPlayback();
  EXPECT_TRUE(log.contains("Server Already Exsists"));

  // Called on the library itself, since this stop stays pending until both applications are
  // stopped further down.
  library.stop();
  ASSERT_TRUE(log.waitFor("Wait for Session to close"));
  library.stopRTPApp(RTP_APP_SERVER);
  library.stopRTPApp(RTP_APP_SERVER);
  ASSERT_TRUE(log.waitFor("Wait as Not NULL"));
  EXPECT_EQ(library.getState(), TMS_STATE_RUN);
  expectMicrophone();

  // The microphone is the last to go, so stopping it is what lets the pending stop complete.
  EXPECT_EQ(host.outcomeOf([&] { library.stopRTPApp(RTP_APP_CLIENT); }), HOST_EVT_STOP_DONE);
  EXPECT_FALSE(log.contains("Invalid Session Param")) << "a repeated stop is reported once";
}

TEST_F(AudioApplications, StopRepeatedWhileTheyHoldItUpFailsButTheFirstCompletes) {
  initAndStart();
  startPlayback();
  library.stop();
  EXPECT_EQ(host.outcomeOf([&] { library.stop(); }), HOST_EVT_STOP_FAILED) << "no socket is left";
  EXPECT_EQ(library.getState(), TMS_STATE_RUN);
  EXPECT_EQ(host.outcomeOf([&] { library.stopRTPApp(RTP_APP_SERVER); }), HOST_EVT_STOP_DONE);
}

TEST_F(AudioApplications, EachTakeTheSettingsOfTheirDirection) {
  // Free, since the address is this process's own.
  constexpr uint16_t kServerPort = 11500, kClientPort = 11600;
  library.setRtpServerSelfPort(kServerPort);
  library.setRtpClientSelfPort(kClientPort);
  library.setRtpClientVoicePayload(sim::payload::kMono48k);
  library.setRtpClientCallPayload(sim::payload::kMuLaw);
  library.setRtpIPL(240);
  library.setRtpMPL(1200);
  initAndStart();
  QelLog::reInit(QEL_LOG_KEEP, QEL_LOG_DEBUG | QEL_LOG_INFO, QEL_LOG_KEEP);

  library.startRTPApp(RTP_APP_SERVER);
  ASSERT_TRUE(log.waitFor("Wait for 1 byte")) << "the default remote address names nobody";
  carAudio.aimAt(kServerPort, phoneAddress);
  // The server holds back until a peer sends it something; the probe does so, and playback can
  // then reach carAudio.
  carAudio.probe();
  expectPlayback();

  library.startRTPApp(RTP_APP_CLIENT);
  audio.microphone.awaitConnection();
  EXPECT_TRUE(log.contains("Payload mpl 1200, ipl 240"));
  EXPECT_TRUE(log.contains("selfPort = 11600 remotePort = 10500,payload = 98"));
}

TEST_F(AudioApplications, StopThatADeinitCutShortCountsForNothingInTheNextRun) {
  initAndStart();
  startPlayback();
  library.stop();
  // Makes sure that the stop is under way, held up by playback, before the deinit cuts it short.
  ASSERT_TRUE(log.waitFor("Stop[3]"));
  ASSERT_TRUE(host.deinit());

  initAndStart();
  // Emptied so that the count of 3 below comes from the second run's stop alone.
  log.lines.take();
  ASSERT_TRUE(host.stop());
  EXPECT_EQ(log.count("_STOP_DONE handle"), 3U) << "all three adapters were awaited";
}

TEST_F(AudioApplications, ThatFailKeepTheirSlotUntilStopped) {
  startPlayback();
  EXPECT_TRUE(log.contains("not initialised"));
  ASSERT_TRUE(host.init());

  library.setRtpServerPayload(77);
  // This start fails over its payload type and not over a taken slot, so the one refused before
  // init left nothing behind.
  EXPECT_EQ(host.outcomeOf([&] { startPlayback(); }), HOST_EVT_START_FAILED);
  library.setRtpServerPayload(sim::payload::kStereo48k);
  // The payload is valid again, yet the start is refused, because the failed session still has the
  // slot.
  startPlayback();
  EXPECT_TRUE(log.contains("Server Already Exsists"));

  library.stopRTPApp(RTP_APP_SERVER);
  // A start before the session is cleared would be refused like the one above.
  ASSERT_TRUE(log.waitFor("Server Session is Cleared"));
  startPlayback();
  expectPlayback();
}

TEST_F(AudioApplications, FollowTheHeadUnitsBlocking) {
  initAndStart();
  sim::HeadUnit car = connect();
  startPlayback();
  expectPlayback();

  car.send(sim::msg::audioBlocking(/*appId=*/0, /*reason=*/1));
  EXPECT_TRUE(carAudio.receive().marker);
  audio.play(sim::testSignal(8));
  ASSERT_TRUE(log.waitFor("Audio is Blocked"));

  // Drops the earlier lines, so that the wait below can only match the unblocking just sent.
  log.lines.take();
  car.send(sim::msg::audioBlocking(/*appId=*/0, /*reason=*/0));
  ASSERT_TRUE(log.waitFor("setBlockAudio: 0"));
  expectPlayback();
}

TEST_F(AudioApplications, CanBeStartedFromTheServiceCallback) {
  onServiceEvent = [&](int evt, void* data) {
    if (evt != COMMON_API_EVT_MIC_MODE) return;
    if (static_cast<CommonAPIService::MicMode_Tag*>(data)->micEnabled) {
      library.startRTPApp(RTP_APP_CLIENT);
    } else {
      library.stopRTPApp(RTP_APP_CLIENT);
    }
    // These calls enter the library from within its own callback, so it must not hold a lock there
    // that they need.
    library.setVncEnable(library.getVncServerPort() != 0 ? QEL_TRUE : QEL_FALSE);
  };
  initAndStart();
  sim::HeadUnit car = connect();
  car.send(sim::msg::deviceStatusRequest(sim::status::on(sim::status::kMicrophone)));
  audio.microphone.awaitConnection();
  car.send(sim::msg::deviceStatusRequest(sim::status::off(sim::status::kMicrophone)));
  audio.microphone.awaitDisconnection();
  EXPECT_TRUE(host.stop());
}

}  // namespace
