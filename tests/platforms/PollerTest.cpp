/*
 * Exercises the poller, whose thread watches sockets and calls their listeners, from the test's
 * thread and from within callbacks. Sockets send datagrams to themselves and never read them, so
 * each stays readable until it is removed. Listeners record a character per call, and waiting for
 * that record is how the test's thread keeps step with the poller. The tests cover removal, order
 * of calls, reused descriptors, refused sockets and restarting.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/resource.h>

#include <future>

#include "EventData.h"
#include "ProcessResources.h"
#include "TestLog.h"
#include "TestPlatform.h"

using testing::ElementsAre;

namespace {

// A datagram socket that sends to itself.
class LoopSocket : public PlatformSocket {
 public:
  // Port 0 lets the system choose a free port, so sockets of several tests do not collide.
  LoopSocket() {
    EXPECT_TRUE(openSocket(AF_INET, SOCK_DGRAM, 0) && bind({"127.0.0.1", uint16_t{0}}));
  }
  ~LoopSocket() { closeSocket(); }

  void makeReadable() { EXPECT_TRUE(sendDgram("x", 1, 0, *getSockName())); }
};

class Poller : public testing::Test {
 protected:
  // Registers a socket whose listener records `name` and removes the socket.
  void addOneShot(LoopSocket& socket, char name) {
    listeners.emplace_back([&, name](int descriptor, void* data) {
      EXPECT_EQ(descriptor, socket.getSockFd());
      EXPECT_EQ(fromEventData(data), EVT_READ);
      // Removed before the name is recorded: the thread that waits for the name may destroy the
      // socket as soon as it has it.
      poller.removeEvtHandler(&socket, nullptr);
      notified.add(name);
    });
    ASSERT_EQ(poller.addEvtHandler(&socket, &listeners.back()), QEL_SUCCESS);
  }

  // Returns once the poller has made a whole pass.
  void letPassGoBy() {
    // Registered last, and listeners are called in order of registration, so when this one is
    // called the sockets before it have had their turn in the same pass.
    LoopSocket socket;
    socket.makeReadable();
    addOneShot(socket, '.');
    EXPECT_THAT(notified.take(1), ElementsAre('.'));
  }

  // A list, because the poller keeps pointers to the listeners and a list does not move its
  // elements when it grows. Declared before the platform, it is also destroyed after it.
  std::list<FunctionListener> listeners;
  sim::Recorder<char> notified;
  TestPlatform platform;
  PlatformNwkPoller& poller = *PlatformNwkPoller::getInstance();
};

TEST_F(Poller, NoListenerRunsAfterItsRemovalHasReturned) {
  for (int round = 0; round < 50; ++round) {
    LoopSocket socket;
    sim::Monitor<bool> called;
    std::atomic<bool> removed = false;
    FunctionListener listener([&](int, void*) {
      called.set(true);
      // Gives the removing thread a chance to run in the middle of the call, where a removal that
      // does not wait would return and set `removed`.
      std::this_thread::yield();
      EXPECT_FALSE(removed);
    });
    // Never read, so it is reported in every pass.
    socket.makeReadable();
    ASSERT_EQ(poller.addEvtHandler(&socket, &listener), QEL_SUCCESS);
    ASSERT_TRUE(called.waitFor(true));
    poller.removeEvtHandler(&socket, &listener);
    removed = true;
    // Lets another pass happen while the listener still exists, so that a late call would be
    // caught by its check instead of using a destroyed object.
    letPassGoBy();
  }
}

TEST_F(Poller, NotifiesInRegistrationOrderAndNeverASuccessorOfARemovedSocket) {
  LoopSocket starter, third, first, replacer;
  auto replaced = std::make_unique<LoopSocket>();
  FunctionListener replace([&](int, void*) {
    poller.removeEvtHandler(&replacer, nullptr);
    poller.removeEvtHandler(replaced.get(), nullptr);
    const int descriptor = replaced->getSockFd();
    // The old socket is closed before the new one is made, so that the system, which gives out the
    // lowest free number, assigns the same descriptor again. The poller's result for that number
    // then belongs to a socket that is gone.
    replaced.reset();
    replaced = std::make_unique<LoopSocket>();
    EXPECT_EQ(replaced->getSockFd(), descriptor);
    addOneShot(*replaced, '!');
  });
  // Set up on the poller's thread, so that one pass finds them all readable.
  FunctionListener setUp([&](int, void*) {
    poller.removeEvtHandler(&starter, nullptr);
    addOneShot(first, '1');
    poller.addEvtHandler(&replacer, &replace);
    addOneShot(*replaced, '2');
    addOneShot(third, '3');
    // Made readable in another order than they were registered, so that the order of calls can
    // only come from registration. The later replacement gets no datagram: a '!' could only stem
    // from the old socket's result.
    for (LoopSocket* socket : {&third, replaced.get(), &replacer, &first}) socket->makeReadable();
  });
  starter.makeReadable();
  ASSERT_EQ(poller.addEvtHandler(&starter, &setUp), QEL_SUCCESS);

  EXPECT_THAT(notified.take(2), ElementsAre('1', '3'));
  // The replacement is still registered, and must be removed before it is destroyed.
  poller.removeEvtHandler(replaced.get(), nullptr);
}

TEST_F(Poller, TellsItsOwnThreadApart) {
  LoopSocket socket;
  FunctionListener listener([&](int, void*) {
    // Without the removal the unread datagram would be reported in each pass and 'p' recorded
    // again.
    poller.removeEvtHandler(&socket, nullptr);
    notified.add(PlatformNwkPoller::isPollerThread() ? 'p' : '?');
  });
  socket.makeReadable();
  ASSERT_EQ(poller.addEvtHandler(&socket, &listener), QEL_SUCCESS);
  EXPECT_THAT(notified.take(1), ElementsAre('p'));
  EXPECT_FALSE(PlatformNwkPoller::isPollerThread());
}

TEST_F(Poller, PortIsFreeAsSoonAsItsSocketIsRemovedAndClosed) {
  LoopSocket socket;
  const PlatformSocketAddr address = *socket.getSockName();
  for (int round = 0; round < 100; ++round) {
    addOneShot(socket, '!');
    letPassGoBy();
    // Nothing was sent to this socket, so its one-shot listener has not removed it. On Linux a
    // select in progress holds on to the sockets it watches, so the bind below succeeds only if
    // the removal has made the poller let go.
    poller.removeEvtHandler(&socket, nullptr);
    socket.closeSocket();
    ASSERT_TRUE(socket.openSocket(AF_INET, SOCK_DGRAM, 0) && socket.bind(address));
  }
}

TEST_F(Poller, RefusesADescriptorThatSelectCannotWatch) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // The soft limit is raised as far as allowed, since descriptors from FD_SETSIZE up are often
  // beyond the default.
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  const LoopSocket low;
  // F_DUPFD gives the lowest free descriptor that is not below FD_SETSIZE, or -1 if the limit
  // forbids it, in which case the test is skipped.
  const OwnedSocket high(new PlatformSocket(fcntl(low.getSockFd(), F_DUPFD, FD_SETSIZE)));
  if (!high->isOpen()) GTEST_SKIP() << "this process may not have so high a descriptor";

  const TestLog log;
  FunctionListener listener([](int, void*) { ADD_FAILURE(); });
  EXPECT_EQ(poller.addEvtHandler(high.get(), &listener), QEL_FAILURE);
  EXPECT_TRUE(log.contains("too high"));
  // Removing a socket that was refused must do no harm, and the pass that follows shows that the
  // poller still works.
  poller.removeEvtHandler(high.get(), &listener);
  letPassGoBy();
}

// A task that registers after the controller has stopped the poller, but before it has been
// joined, gets a refusal: the poller would never watch the socket, and its wake socket is closed.
TEST_F(Poller, TakesNoSocketFromItsStopToTheNextStart) {
  const TestLog log;
  poller.stop();
  LoopSocket socket;
  FunctionListener listener([](int, void*) { ADD_FAILURE(); });
  EXPECT_EQ(poller.addEvtHandler(&socket, &listener), QEL_FAILURE);
  EXPECT_FALSE(log.contains("sendDgram failed")) << "no wake-up through a closed socket";

  // The wake socket is opened before the thread starts. The socket that was refused can then be
  // registered as usual.
  ASSERT_TRUE(poller.openWakeSocket() && poller.start());
  socket.makeReadable();
  addOneShot(socket, 's');
  EXPECT_THAT(notified.take(1), ElementsAre('s'));
}

TEST(PlatformServices, LeaveNoThreadOrDescriptorBehind) {
  const ProcessResources before = ProcessResources::now();
  // The platform is the whole body of the loop, so it is built and torn down in every round and a
  // leak would add up.
  for (int round = 0; round < 3; ++round) TestPlatform platform;
  EXPECT_EQ(ProcessResources::settledAt(before), before);
}

}  // namespace
