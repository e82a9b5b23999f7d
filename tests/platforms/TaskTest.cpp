#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <numeric>
#include <string>
#include <thread>

#include "CallbackProxy.h"
#include "EventData.h"
#include "Logcat.h"
#include "Notifier.h"
#include "Task.h"
#include "TestLog.h"
#include "TestPlatform.h"

using testing::ElementsAre;

namespace {

class CountingRunnable : public PlatformRunnable {
 public:
  void run() override { ++runs; }
  int runs = 0;
};

TEST(Thread, JoinsOnlyAStartedThreadAndCanBeStartedAgain) {
  CountingRunnable runnable;
  PlatformThread thread("test");
  void* result = &runnable;
  EXPECT_EQ(thread.joinThread(&result), QEL_FAILURE);
  EXPECT_EQ(result, &runnable);

  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(thread.createThread(runnable), QEL_SUCCESS);
    EXPECT_EQ(thread.joinThread(nullptr), QEL_SUCCESS);
    EXPECT_EQ(thread.joinThread(nullptr), QEL_FAILURE);
    EXPECT_EQ(runnable.runs, round);
  }
}

TEST(Thread, CarriesItsNameWhereTheSystemShowsItCutToWhatTheSystemKeeps) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"NWKPOLLER", "NWKPOLLER"},
      {"DISPLAY_REFRESH", "DISPLAY_REFRESH"},
      {"QelPlatformTimer", "QelPlatformTime"},
  };
  for (const auto& c : cases) {
    struct : PlatformRunnable {
      void run() override { pthread_getname_np(pthread_self(), shown, sizeof shown); }
      char shown[64] = "";
    } runnable;
    PlatformThread thread(c.name);
    ASSERT_EQ(thread.createThread(runnable), QEL_SUCCESS);
    ASSERT_EQ(thread.joinThread(nullptr), QEL_SUCCESS);
    EXPECT_STREQ(runnable.shown, c.shown);
  }
}

TEST(Mutex, IsRecursiveButExcludesOtherThreads) {
  PlatformMutex mutex{lock_order::kCallbackProxy};
  const auto tryLock = [&] {
    if (mutex.tryLockMutex() != 0) return false;
    mutex.unlockMutex();
    return true;
  };
  const auto lockableElsewhere = [&] { return std::async(std::launch::async, tryLock).get(); };
  const auto lockAgain = [&] { ScopedLock inner(mutex); };
  {
    ScopedLock outer(mutex);
    lockAgain();
    EXPECT_FALSE(lockableElsewhere());
    const timespec past{};
    EXPECT_FALSE(mutex.condTimedWait(&past));
  }
  EXPECT_TRUE(lockableElsewhere());
}

TEST(Mutex, ATryOnAMutexHeldElsewhereFailsWithoutAnError) {
  TestLog log(TestLog::kAll);
  PlatformMutex mutex{lock_order::kTaskQueue};
  ScopedLock held(mutex);
  EXPECT_EQ(std::async(std::launch::async, [&] { return mutex.tryLockMutex(); }).get(),
            QEL_FAILURE);
  const auto lines = log.lines.take();
  const auto busy = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
    return line.text.find("PlatformMutex tryLockMutex failed - eStatus: " +
                          std::to_string(EBUSY)) != std::string::npos;
  });
  ASSERT_NE(busy, lines.end()) << "the system's busy error number is still told";
  EXPECT_LT(busy->priority, LOGCAT_WARN);
}

TEST(Mutex, ThreadThatLocksAgainAtOnceCannotOvertakeOneAtTheTurnstile) {
  PlatformMutex mutex{lock_order::kDisplay};
  PlatformMutex turnstile{lock_order::kDisplayTurnstile};
  const auto turnstileIsTaken = [&] {
    if (turnstile.tryLockMutex() != 0) return true;
    turnstile.unlockMutex();
    return false;
  };
  for (int round = 0; round < 20; ++round) {
    bool waiterHadItsTurn = false;
    std::future<void> waiter;
    {
      ScopedLock lock(mutex, turnstile);
      waiter = std::async(std::launch::async, [&] {
        ScopedLock waitersLock(mutex, turnstile);
        waiterHadItsTurn = true;
      });
      const auto deadline = std::chrono::steady_clock::now() + sim::kPatience;
      while (!turnstileIsTaken()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::yield();
      }
    }
    ScopedLock lock(mutex, turnstile);
    EXPECT_TRUE(waiterHadItsTurn);
  }
}

TEST(MsgQueue, PutsHighPriorityFirst) {
  PlatformMsgQueue queue;
  queue.sendMsg(toEventData(1), MSG_PRIORITY_NORMAL);
  queue.sendMsg(toEventData(2), MSG_PRIORITY_NORMAL);
  queue.sendMsg(toEventData(3), MSG_PRIORITY_HIGH);
  std::vector<intptr_t> order;
  for (void* msg; queue.recvMsgNoWait(&msg) == QEL_SUCCESS;) order.push_back(fromEventData(msg));
  EXPECT_THAT(order, ElementsAre(3, 1, 2));
}

TEST(Task, DispatchesInOrderAndRefusesPostsOnceStopped) {
  std::vector<int> events;
  const SmartPtr<Callback> target(
      new FunctionCallback([&](int evt, void*) { events.push_back(evt); }));
  Task task("test");
  ASSERT_EQ(task.start(), QEL_SUCCESS);
  for (const int evt : {7, 8, 9}) EXPECT_EQ(task.postMsg(target, evt, nullptr), QEL_SUCCESS);
  task.stop();
  EXPECT_EQ(task.postMsg(target, 10, nullptr), QEL_FAILURE);
  EXPECT_THAT(events, ElementsAre(7, 8, 9));
}

TEST(Task, DispatchesEveryPostThatItAcceptedWhileBeingStopped) {
  constexpr int kMaxPostsEach = 2000;
  for (int round = 0; round < 30; ++round) {
    sim::Monitor<int> dispatched;
    std::atomic<int> accepted = 0;
    const SmartPtr<Callback> target(
        new FunctionCallback([&](int, void*) { dispatched.update([](int& n) { ++n; }); }));
    Task task("test");
    ASSERT_EQ(task.start(), QEL_SUCCESS);
    std::vector<std::thread> posters(3);
    for (std::thread& poster : posters) {
      poster = std::thread([&] {
        for (int i = 0; i < kMaxPostsEach && task.postMsg(target, 0, nullptr) == QEL_SUCCESS; ++i) {
          ++accepted;
        }
      });
    }
    EXPECT_TRUE(dispatched.waitUntil([](int n) { return n > 0; }));
    task.stop();
    for (std::thread& poster : posters) poster.join();
    ASSERT_EQ(dispatched.get(), accepted);
  }
}

TEST(Task, RefusesPostsWithoutAThreadAndRunsNothingElsewhere) {
  std::vector<int> events;
  const SmartPtr<Callback> target(
      new FunctionCallback([&](int evt, void*) { events.push_back(evt); }));
  Task task("test");
  EXPECT_EQ(task.postMsg(target, 7, nullptr), QEL_FAILURE);
  task.stop();
  EXPECT_THAT(events, testing::IsEmpty());
  EXPECT_EQ(task.start(), QEL_FAILURE) << "a task runs once";
}

TEST(Task, KnowsItsOwnThread) {
  Task task("test");
  EXPECT_FALSE(task.isCurrent());
  EXPECT_FALSE(Task::isCurrent(nullptr));
  ASSERT_EQ(task.start(), QEL_SUCCESS);
  std::promise<bool> onTask;
  const SmartPtr<Callback> target(
      new FunctionCallback([&](int, void*) { onTask.set_value(Task::isCurrent(&task)); }));
  task.postMsg(target, 0, nullptr);
  EXPECT_TRUE(onTask.get_future().get());
  EXPECT_FALSE(task.isCurrent());
  task.stop();
}

#ifndef NDEBUG
TEST(TaskDeathTest, CannotStopItself) {
  // The task is built inside the dying statement, so that no thread of the test's runs when it
  // forks, and the child need not execute the test again (which an emulator cannot).
  EXPECT_DEATH(
      {
        Task task("test");
        ASSERT_EQ(task.start(), QEL_SUCCESS);
        const SmartPtr<Callback> stopper(new FunctionCallback([&](int, void*) { task.stop(); }));
        task.postMsg(stopper, 0, nullptr);
        task.stop();
      },
      "a task cannot stop itself");
}
#endif

constexpr int kWithTally = 3;
constexpr int kWithValue = 4;

// Notes its end, so that a test sees each record freed exactly once.
class Tally {
 public:
  Tally(sim::Recorder<int>& freed, int id) : mFreed(freed), mId(id) {}
  ~Tally() { mFreed.add(mId); }
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;

 private:
  sim::Recorder<int>& mFreed;
  const int mId;
};

template <class... Declarations>
class HandlerProxy : public CallbackProxy<EventHandler, Declarations...> {
  void deliver(EventHandler& owner, int evt, void* data) override { owner(evt, data); }
};

using TallyProxy = HandlerProxy<Carries<kWithTally, Tally>>;
using EveryTallyProxy = HandlerProxy<EveryEventCarries<Tally>>;

TEST(CallbackProxy, FreesOnceWhatItsDeclarationSaysAMessageCarries) {
  const struct {
    bool everyEvent;
    bool attached;
    int evt;
    bool tally;  // otherwise a value in the pointer, or none to a proxy of EveryEventCarries
  } cases[] = {
      {false, true, kWithTally, true},
      {false, false, kWithTally, true},  // dropped, and freed all the same
      {false, true, kWithValue, false},
      {false, false, kWithValue, false},
      {true, true, kWithValue, true},
      {true, false, kWithValue, true},
      {true, true, kWithValue, false},
  };
  for (const auto& c : cases) {
    sim::Recorder<int> freed;
    std::vector<void*> delivered;
    EventHandler owner = [&](int, void* data) { delivered.push_back(data); };
    void* data = c.tally ? new Tally(freed, c.evt) : c.everyEvent ? nullptr : toEventData(7);
    const auto dispatch = [&](const auto& proxy) {
      if (c.attached) proxy->attach(&owner);
      proxy->cb(c.evt, data);
    };
    if (c.everyEvent) {
      dispatch(ProxyPtr<EveryTallyProxy>());
    } else {
      dispatch(ProxyPtr<TallyProxy>());
    }
    const auto where = testing::Message() << "every event " << c.everyEvent << ", attached "
                                          << c.attached << ", event " << c.evt;
    EXPECT_EQ(delivered, c.attached ? std::vector<void*>{data} : std::vector<void*>{}) << where;
    EXPECT_EQ(freed.take(), c.tally ? std::vector<int>{c.evt} : std::vector<int>{}) << where;
  }
}

TEST(CallbackProxy, FreesEachRecordOnceWhetherDeliveredDroppedOrRefused) {
  constexpr int kPosts = 2000;
  sim::Recorder<int> freed;
  sim::Monitor<int> delivered;
  auto owner =
      std::make_unique<EventHandler>([&](int, void*) { delivered.update([](int& n) { ++n; }); });
  const ProxyPtr<TallyProxy> proxy;
  proxy->attach(owner.get());
  Task task("test");
  ASSERT_EQ(task.start(), QEL_SUCCESS);
  const auto post = [&](int id) {
    return task.postMsg<kWithTally>(proxy, std::make_unique<Tally>(freed, id));
  };
  for (int id = 0; id < kPosts; ++id) EXPECT_EQ(post(id), QEL_SUCCESS);
  ASSERT_TRUE(delivered.waitUntil([](int n) { return n > 0; }));

  proxy->detach();
  const int deliveredBeforeDetach = delivered.get();
  owner.reset();
  EXPECT_EQ(post(kPosts), QEL_SUCCESS);
  task.stop();
  EXPECT_EQ(post(kPosts + 1), QEL_FAILURE);

  EXPECT_EQ(delivered.get(), deliveredBeforeDetach);
  std::vector<int> ids = freed.take();
  std::sort(ids.begin(), ids.end());
  std::vector<int> eachOnce(kPosts + 2);
  std::iota(eachOnce.begin(), eachOnce.end(), 0);
  EXPECT_EQ(ids, eachOnce);
}

TEST(SmartPtr, LastHolderDeletesOnWhicheverThread) {
  for (int round = 0; round < 100; ++round) {
    auto token = std::make_shared<int>();
    const std::weak_ptr<int> alive = token;
    SmartPtr<Callback> holder(new FunctionCallback([token = std::move(token)](int, void*) {}));
    const SmartPtr<Callback>& same = holder;
    holder = same;
    EXPECT_FALSE(alive.expired());

    std::thread other([copy = holder]() mutable { copy = SmartPtr<Callback>(); });
    holder = SmartPtr<Callback>();
    other.join();
    EXPECT_TRUE(alive.expired());
  }
}

TEST(Notifier, KeepsOneListenerForEachEvent) {
  std::vector<int> heard;
  FunctionListener first([&](int evt, void*) { heard.push_back(evt); });
  FunctionListener second([](int, void*) { ADD_FAILURE(); });
  Notifier notifier;
  EXPECT_EQ(notifier.addEventListener(5, &first), QEL_SUCCESS);
  EXPECT_EQ(notifier.addEventListener(5, &second), QEL_FAILURE);
  EXPECT_EQ(notifier.notifyListeners(5, nullptr), QEL_SUCCESS);
  EXPECT_EQ(notifier.notifyListeners(6, nullptr), QEL_FAILURE);
  EXPECT_EQ(notifier.removeEventListener(6), QEL_FAILURE);
  EXPECT_EQ(notifier.removeEventListener(5), QEL_SUCCESS);
  EXPECT_EQ(notifier.notifyListeners(5, nullptr), QEL_FAILURE);
  EXPECT_THAT(heard, ElementsAre(5));
}

}  // namespace
