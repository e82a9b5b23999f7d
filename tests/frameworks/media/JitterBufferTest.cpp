#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "TMMediaBuffer.h"
#include "TMMediaMngr.h"
#include "TestLog.h"

namespace {

// Holds a thread where it stands, even inside a wait on a condition, until released: a signal runs
// a handler on it that blocks on a pipe. A thread woken meanwhile takes its lock again only after
// the release, and so finds all that was done in between, however the threads are scheduled.
class ThreadHold {
 public:
  ThreadHold() {
    EXPECT_EQ(pipe(sEntered), 0);
    EXPECT_EQ(pipe(sReleased), 0);
    struct sigaction action {};
    action.sa_handler = onSignal;
    EXPECT_EQ(sigaction(SIGUSR1, &action, &mPrevious), 0);
  }

  ~ThreadHold() {
    sigaction(SIGUSR1, &mPrevious, nullptr);
    for (const int descriptor : {sEntered[0], sEntered[1], sReleased[0], sReleased[1]}) {
      close(descriptor);
    }
  }

  ThreadHold(const ThreadHold&) = delete;
  ThreadHold& operator=(const ThreadHold&) = delete;

  void hold(std::thread& thread) {
    ASSERT_EQ(pthread_kill(thread.native_handle(), SIGUSR1), 0);
    char byte;
    ASSERT_EQ(read(sEntered[0], &byte, 1), 1);
  }

  void release() { ASSERT_EQ(write(sReleased[1], "", 1), 1); }

 private:
  static void onSignal(int) {
    const int error = errno;
    char byte = 0;
    if (write(sEntered[1], &byte, 1) == 1) {
      while (read(sReleased[0], &byte, 1) < 0 && errno == EINTR) {
      }
    }
    errno = error;
  }

  static inline int sEntered[2];
  static inline int sReleased[2];
  struct sigaction mPrevious {};
};

class JitterBuffer : public testing::Test {
 protected:
  static constexpr int kType = 99;

  int write(const std::string& bytes, int type = kType) {
    return buffer.write(bytes.size(), bytes.data(), type, 0, 0);
  }

  std::string read(int size) {
    std::string bytes(size, '?');
    bytes.resize(buffer.read(size, bytes.data(), kType, &cancelled));
    return bytes;
  }

  // Leaves "ab" queued in a ring that is playing.
  void startPlaying() {
    ASSERT_TRUE(buffer.init(4, 3, 1, kType));
    write("xab");
    ASSERT_EQ(read(1), "x");
  }

  TestLog log{QEL_LOG_INFO};
  // Writes in the poller's place.
  const TMMediaMngr::PollerThreadStandIn standIn;
  TMMediaBuffer buffer;
  std::atomic<bool> cancelled = false;
};

TEST_F(JitterBuffer, HoldsBackUntilPastThePlayoutLevelAndThenPlaysAtOnce) {
  ASSERT_TRUE(buffer.init(4, 5, 6, kType));
  for (int round = 0; round < 2; ++round) {
    write("abcdef");
    EXPECT_EQ(read(2) + read(2), "");
    write("g");
    EXPECT_EQ(read(2), "ab");
    EXPECT_EQ(read(5), "cdefg");
    buffer.clearAllBuffs();
  }
}

TEST_F(JitterBuffer, AFullRingHasReachedThePlayoutLevel) {
  ASSERT_TRUE(buffer.init(4, 2, 8, kType));
  write("a");
  write("b");
  EXPECT_EQ(write("c"), 0);
  buffer.checkIplArrivedAndClear();
  EXPECT_EQ(read(3), "ab");
}

TEST_F(JitterBuffer, FallsBackOnItsDefaults) {
  ASSERT_TRUE(buffer.init(0, 0, 0, kType));
  EXPECT_EQ(write(std::string(960001, 'x')), 0);
  EXPECT_EQ(write(std::string(960000, 'x')), 960000);

  // A level that the ring cannot hold becomes 4800.
  ASSERT_TRUE(buffer.init(9600, 3, 30000, kType));
  write(std::string(4799, 'x'));
  buffer.checkIplArrivedAndClear();
  write(std::string(4800, 'y'));
  buffer.checkIplArrivedAndClear();
  EXPECT_EQ(read(1) + read(1), "");
  write("z");
  EXPECT_EQ(read(1), "y");
}

TEST_F(JitterBuffer, RefusesWithoutARingAndForAnotherPayloadType) {
  EXPECT_FALSE(buffer.init(INT32_MAX, INT32_MAX, 0, kType));
  EXPECT_FALSE(buffer.init(1, 100'000'000, 0, kType));
  buffer.clearAllBuffs();
  EXPECT_EQ(write("a"), 0);
  EXPECT_EQ(read(1), "");

  startPlaying();
  EXPECT_EQ(write("cd", 98), TMMediaBuffer::kOtherPayloadType);
  EXPECT_EQ(read(2), "ab");
}

TEST_F(JitterBuffer, GivesBackWhatItStoredWhateverTheSizes) {
  startPlaying();
  std::string queued = "ab";
  std::mt19937 random(1);
  int drops = 0;
  for (int step = 0; step < 2000; ++step) {
    std::string packet(random() % 9 + 1, '\0');
    for (char& byte : packet) byte = static_cast<char>(random());
    const size_t stored = write(packet);
    drops += stored < packet.size();
    queued += packet.substr(0, stored);

    const int size = random() % queued.size() + 1;
    ASSERT_EQ(read(size), queued.substr(0, size)) << step;
    queued.erase(0, size);
  }
  EXPECT_GT(drops, 0);
}

TEST_F(JitterBuffer, AReadWaitsOnceForMore) {
  const struct {
    std::function<void()> event;
    const char* result;
  } cases[] = {
      {[&] { write("cdefg"); }, "abcde"},
      {[&] { write("c"); }, "abc"},
      {[&] { buffer.clearAllBuffs(); }, ""},
      // What follows an emptying waits for the playout level, as a new stream does.
      {[&] {
         buffer.clearAllBuffs();
         write("cdefg");
       },
       ""},
      // So does what a ring rebuilt for another payload type holds, which is not in its format.
      {[&] {
         EXPECT_TRUE(buffer.init(4, 3, 1, kType - 1));
         write("cdefg", kType - 1);
       },
       ""},
      {[&] { buffer.deInit(); }, ""},
      {[&] {
         cancelled = true;
         buffer.wakeReader();
       },
       ""},
  };
  ThreadHold hold;
  size_t waits = 0;
  for (const auto& c : cases) {
    startPlaying();
    std::string result;
    std::thread reader([&] { result = read(5); });
    const bool waiting = log.waitFor("Enough Bytes sizeInBytes", ++waits);
    EXPECT_TRUE(waiting) << waits;
    if (waiting) {
      // A no-op for a ring that plays; that it takes the lock shows that the reader waits.
      buffer.checkIplArrivedAndClear();
      hold.hold(reader);
      c.event();
      hold.release();
    }
    reader.join();
    EXPECT_EQ(result, c.result) << waits;
  }
  // Cancelled before it began to wait; the audio stays.
  EXPECT_EQ(read(5), "");
  EXPECT_EQ(read(2), "ab");
}

TEST(JitterBufferWriter, IsThePollersThreadOrOneThatATestNames) {
  EXPECT_FALSE(TMMediaMngr::isForPollerThread()) << "without a poller, only a named stand-in is";
  {
    const TMMediaMngr::PollerThreadStandIn standIn;
    EXPECT_TRUE(TMMediaMngr::isForPollerThread());
    EXPECT_FALSE(std::async(std::launch::async, TMMediaMngr::isForPollerThread).get());
  }
  EXPECT_FALSE(TMMediaMngr::isForPollerThread());
}

}  // namespace
