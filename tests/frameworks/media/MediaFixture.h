/*
 * Builds a whole audio path for one test, with simulated peers at both ends. A test fills in
 * parameters, starts a session, passes audio between the peers, and may stop and start again on
 * the same fixture. Progress is followed through the session's reports and its log lines, so the
 * wording of those lines matters to the helpers here.
 */
#pragma once

#include <gmock/gmock.h>

#include "AudioService.h"
#include "BuildSettings.h"
#include "CommonAPIService.h"
#include "PlatformAudio.h"
#include "RtpEndpoint.h"
#include "TMMediaMngr.h"
#include "TMMediaSession.h"
#include "TestLog.h"
#include "TestPlatform.h"

// The media manager and the audio bridge, between the simulated audio service and head unit.
class MediaFixture : public testing::Test {
 protected:
  // Different loopback addresses let one machine play several hosts.
  static constexpr char kHeadUnitIp[] = "127.0.0.2";
  static constexpr char kStrangerIp[] = "127.0.0.3";
  static constexpr char kUnknownIp[] = "127.0.0.1";

  MediaFixture() { PlatformAudio::createInstance(); }

  ~MediaFixture() override {
    // The members are destroyed only after this body, so the peers, the log and the report
    // recorder still exist while the session and the singletons shut down.
    if (session) manager->destroySession(&session);
    TMMediaMngr::releaseInstance();
    PlatformAudio::releaseInstance();
    CommonAPIService::releaseInstance();
  }

  MediaParamsTag paramsFor(MediaDirectionE direction, uint8_t payloadType = 99,
                           const char* remoteIp = kHeadUnitIp) const {
    MediaParamsTag params;
    params.mpl = 960;
    params.ipl = 480;
    params.payloadType = payloadType;
    params.direction = direction;
    // Port 0 lets the system pick a free port, which start() then reads from the log.
    params.hostAddr.init(sim::kLoopback, 0);
    params.targetAddr.init(remoteIp, headUnit.port());
    return params;
  }

  void requestStart(const MediaParamsTag& params) {
    ASSERT_EQ(manager->createSession(params.direction, &session), QEL_SUCCESS);
    ASSERT_EQ(manager->initSession(session), QEL_SUCCESS);
    ASSERT_EQ(manager->startSession(session, reporter, params), QEL_SUCCESS);
  }

  // Also aims the head unit at the session's port.
  void start(const MediaParamsTag& params) {
    // An earlier session's bind line must not be taken for this one's.
    log.lines.take();
    requestStart(params);
    ASSERT_EQ(reports.next(), MEDIA_SESSION_START_SUCCESS);
    for (const auto& line : log.lines.get()) {
      if (line.text.find("socket bind success : ip") == std::string::npos) continue;
      // The port is the last word of the line; stoi() skips the space before it.
      port = std::stoi(line.text.substr(line.text.rfind(' ')));
    }
    headUnit.aimAt(port);
  }

  std::optional<int> stopAndDestroy() {
    EXPECT_EQ(manager->stopSession(session), QEL_SUCCESS);
    const std::optional<int> report = reports.next();
    EXPECT_EQ(manager->destroySession(&session), QEL_SUCCESS);
    return report;
  }

  // To be called after start(), as the port is 0 until then.
  sim::RtpEndpoint otherEndpoint(const char* ip) const {
    sim::RtpEndpoint endpoint(ip);
    endpoint.aimAt(port);
    return endpoint;
  }

  // Runs `send`, and waits until the session has logged `text` once more.
  void sendAndAwait(std::string_view text, const std::function<void()>& send) {
    // Counted before sending, so that a line logged before the wait begins is not missed and older
    // ones do not satisfy it.
    const size_t before = log.count(text);
    send();
    ASSERT_TRUE(log.waitFor(text, before + 1)) << text;
  }

  TMMediaSession& sessionObject() const { return *static_cast<TMMediaSession*>(session); }
  static Task& task() { return *TMMediaMngr::getMediaCoreTask(); }

  TestLog log{TestLog::kAll & ~QEL_LOG_FUNC};
  TestPlatform platform;
  CommonAPIService* service = CommonAPIService::createInstance();
  TMMediaMngr* manager = TMMediaMngr::createInstance();
  sim::AudioService phone{settings::kAudioSocketDir};
  sim::RtpEndpoint headUnit{kHeadUnitIp};

  sim::Recorder<int> reports;
  FunctionCallback reporter{[this](int evt, void*) { reports.add(evt); }};
  MediaSessionHandle session = nullptr;
  uint16_t port = 0;
};
