// A brief run by default. For a long one, run the program itself:
//
//   STRESS_SEED=7 STRESS_CONNECTIONS=10000 STRESS_CYCLES=500 build/asan/tests/stress/stress_tests

#include <algorithm>
#include <iostream>
#include <thread>

#include "Mischief.h"
#include "ProcessResources.h"
#include "SystemFixture.h"
#include "TestCallbacks.h"

namespace {

using namespace std::chrono_literals;

int setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::stoi(text) : fallback;
}

// Threads that each repeat a deed, with dice of their own, for as long as this exists.
class Troublemakers {
 public:
  explicit Troublemakers(unsigned seed) : mSeed(seed) {}

  ~Troublemakers() {
    mDone.set(true);
    for (std::thread& thread : mThreads) thread.join();
  }

  void add(std::function<void(Dice&)> deed) {
    mThreads.emplace_back([this, deed, dice = Dice(++mSeed)]() mutable {
      while (!mDone.waitUntil([](bool done) { return done; },
                              std::chrono::milliseconds(dice.below(3)))) {
        try {
          deed(dice);
        } catch (const sim::Failure&) {
          // The phone may hang up on a peer, or be off.
        }
      }
    });
  }

 private:
  unsigned mSeed;
  sim::Monitor<bool> mDone;
  std::vector<std::thread> mThreads;
};

class Stress : public SystemTest {
 protected:
  static constexpr uint16_t kPort = 5900;

  Stress() {
    // The log's lock would order the threads, and so hide races.
    QelLog::reInit(0, 0, QEL_LOG_KEEP);
    sim::Screen::instance().setPaced(false);
    library.setVncPort(kPort);
    library.setVncEncodingMode(sim::hostText("Strict"));
  }

  void addTroublemakers(Troublemakers& troublemakers) {
    for (int car = 0; car < 2; ++car) {
      troublemakers.add([this](Dice& dice) {
        sim::HeadUnit headUnit(kPort, phoneAddress);
        headUnit.receiveVersion();
        admitted.update([](int& count) { ++count; });
        headUnit.setPatience(10ms);
        misbehaveAsHeadUnit(dice, headUnit, publicKey);
      });
    }
    troublemakers.add([this](Dice& dice) {
      meddleAsHost(dice, host, device);
      forgetRecords();
    });
    carAudio.aimAt(kMicrophonePort, phoneAddress);
    troublemakers.add([this](Dice& dice) { misbehaveAsAudioPeers(dice, audio, carAudio); });
  }

  void runCycle(Dice& dice, int connections) {
    ASSERT_TRUE(host.init());
    for (int runs = dice.oneIn(2) ? 2 : 1, run = 1; run <= runs; ++run) {
      const int goal = admitted.get() + (connections + runs - 1) / runs;
      ASSERT_TRUE(host.start());
      startPlayback();
      library.startRTPApp(RTP_APP_CLIENT);
      for (int count = admitted.get(); count < goal; count = admitted.get()) {
        ASSERT_TRUE(admitted.waitUntil([&](int now) { return now > count; })) << "none is served";
      }
      if (run == runs && dice.oneIn(2)) break;  // deinit from the run state
      library.stopRTPApp(RTP_APP_SERVER);
      library.stopRTPApp(RTP_APP_CLIENT);
      ASSERT_TRUE(host.stop());
    }
    ASSERT_TRUE(host.deinit());
  }

  void serveAWellBehavedHeadUnit() {
    device.state.update([](auto& state) { state.features = sim::Device::State().features; });
    host.setForegroundApp({});
    sim::Host::service().resetCtxtInfo(QEL_FALSE, QEL_TRUE, 0);
    while (carAudio.tryReceive()) continue;
    forgetRecords();

    initAndStart();
    sim::HeadUnit car = connect();
    car.attest(publicKey);
    car.pressKey('a');
    EXPECT_THAT(device.keys.take(2), testing::ElementsAre(sim::KeyInput{QEL_INPUT_PRESS, 'a'},
                                                          sim::KeyInput{QEL_INPUT_RELEASE, 'a'}));
    startPlayback();
    startMicrophone();
    expectPlayback();
    expectMicrophone();
    ASSERT_TRUE(host.deinit());
    audio.playback.awaitDisconnection();
    audio.microphone.awaitDisconnection();
  }

  void forgetRecords() {
    device.keys.take();
    device.pointers.take();
    device.touches.take();
    device.stillsFetched.take();
    audio.microphone.packets.take();
  }

  const sim::Bytes publicKey = sim::Host::createAttestationKey();
  sim::Monitor<int> admitted;
};

TEST_F(Stress, LeavesTheLibraryAsItFoundIt) {
  // For the crypto library's caches and the simulator's counts. In a long run that is less than a
  // byte for each connection.
  constexpr size_t kHeapSlack = 8 << 10;
  const int seed = setting("STRESS_SEED", 1);
  const int cycles = setting("STRESS_CYCLES", 10);
  const int connections = setting("STRESS_CONNECTIONS", 150);

  ASSERT_NO_FATAL_FAILURE(serveAWellBehavedHeadUnit());
  const ProcessResources resources = ProcessResources::now();
  const std::optional<size_t> heap = exactHeapInUse();
  {
    Troublemakers troublemakers(seed * 100);
    addTroublemakers(troublemakers);
    Dice dice(seed);
    for (int cycle = 0; cycle < cycles; ++cycle) {
      ASSERT_NO_FATAL_FAILURE(runCycle(dice, (connections + cycles - 1) / cycles)) << cycle;
    }
  }
  ASSERT_NO_FATAL_FAILURE(serveAWellBehavedHeadUnit());

  EXPECT_EQ(ProcessResources::leftSince(resources), ProcessResources{});
  std::cout << admitted.get() << " connections in " << cycles << " life cycles\n";
  if (!heap) return;
  const size_t heapAfter = *exactHeapInUse();
  EXPECT_LE(heapAfter, *heap + kHeapSlack);
  std::cout << "heap from " << *heap << " to " << heapAfter << " bytes\n";
}

// Four host threads that give any command at any time, as a host that keeps no order would. The
// library takes each, and a host that then keeps to the order finds it whole.
TEST_F(Stress, TakesCommandsFromFourThreadsAtOnce) {
  constexpr int kThreads = 4;
  const int commands = setting("STRESS_COMMANDS", 800);
  sim::Recorder<int> events;
  FunctionCallback callback([&](int evt, void*) { events.add(evt); });
  const auto awaitEvent = [&](int event) {
    return events.waitUntil([event](const std::vector<int>& all) {
      return std::find(all.begin(), all.end(), event) != all.end();
    });
  };
  ASSERT_NO_FATAL_FAILURE(serveAWellBehavedHeadUnit());
  const ProcessResources resources = ProcessResources::now();
  {
    sim::Monitor<int> given;
    Troublemakers troublemakers(setting("STRESS_SEED", 1) * 100);
    for (int thread = 0; thread < kThreads; ++thread) {
      troublemakers.add([&](Dice& dice) {
        commandAsHost(dice, library, callback);
        given.update([](int& count) { ++count; });
      });
    }
    ASSERT_TRUE(given.waitUntil([&](int count) { return count >= commands; }));
  }

  // A command of the others may still be under way: an init that is pending completes first, and
  // a deinit wins over whatever is left.
  library.stopRTPApp(RTP_APP_SERVER);
  library.stopRTPApp(RTP_APP_CLIENT);
  events.take();
  if (library.getState() == TMS_STATE_OFF) {
    library.init(&callback);
    ASSERT_TRUE(awaitEvent(HOST_EVT_INIT_DONE));
  }
  events.take();
  if (library.getState() != TMS_STATE_OFF) {
    library.deinit();
    ASSERT_TRUE(awaitEvent(HOST_EVT_DEINIT_DONE));
  }
  EXPECT_EQ(library.getState(), TMS_STATE_OFF);
  ASSERT_NO_FATAL_FAILURE(serveAWellBehavedHeadUnit());
  EXPECT_EQ(ProcessResources::leftSince(resources), ProcessResources{});
}

}  // namespace
