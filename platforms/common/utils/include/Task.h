#pragma once

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

#include "Callback.h"
#include "CallbackProxy.h"
#include "PlatformMsgQueue.h"
#include "PlatformThread.h"
#include "QelTypes.h"
#include "SmartPtr.h"

inline constexpr int TASK_SHUT_DOWN = 1;

// A thread that calls `cb(evt, data)` of each posted target, one at a time and in posting order.
//
// Any thread may post, and never waits for the task. Every accepted post is dispatched on the
// task's thread, at the latest inside stop(). A task refuses posts until its thread has started,
// and once stop() has begun. A task runs once.
class Task : public PlatformThread, public PlatformRunnable {
 public:
  explicit Task(const char* name);

  // QEL_FAILURE when the thread did not start; the task may then be started again.
  [[nodiscard]] int start() REQUIRES(!mPostMutex);

  // Returns when the queue is drained and the thread has ended. Not for the task's own thread.
  void stop() REQUIRES(!mPostMutex);

  // Whether the caller runs on this task's thread. Cheap enough for a check on every call.
  bool isCurrent() const;
  // The same for a task that may be absent.
  static bool isCurrent(const Task* task) { return task && task->isCurrent(); }

  // Returns QEL_FAILURE when refused. `data` passes through untouched.
  int postMsg(const SmartPtr<Callback>& target, int evt, void* data) REQUIRES(!mPostMutex);

  // To a proxy, the posts below check against its declaration what a message carries: a pair that
  // it does not declare does not compile. A refused record is freed here.

  // Data that the message does not own, to a proxy whose messages carry no record.
  template <class Proxy>
  int postMsg(const ProxyPtr<Proxy>& target, int evt, void* data) REQUIRES(!mPostMutex) {
    static_assert(!Proxy::Messages::kCarriesRecords, "post with the event as a template argument");
    return postMsg(static_cast<const SmartPtr<Callback>&>(target), evt, data);
  }

  // A message of Event without data.
  template <int Event, class Proxy>
  int postMsg(const ProxyPtr<Proxy>& target) REQUIRES(!mPostMutex) {
    static_assert(std::is_same_v<typename Proxy::Messages::template RecordOf<Event>,
                                 typename Proxy::Messages::EveryEventRecord>,
                  "the proxy declares a record for this event");
    return postMsg(static_cast<const SmartPtr<Callback>&>(target), Event, nullptr);
  }

  // A message of Event with the record that the proxy declares for it.
  template <int Event, class Proxy, class Record>
  int postMsg(const ProxyPtr<Proxy>& target, std::unique_ptr<Record> record) REQUIRES(!mPostMutex) {
    static_assert(std::is_same_v<typename Proxy::Messages::template RecordOf<Event>, Record>,
                  "the proxy declares another record, or none, for this event");
    return postRecord(target, Event, std::move(record));
  }

  // A message of any event, to a proxy whose every message carries a Record.
  template <class Proxy, class Record>
  int postMsg(const ProxyPtr<Proxy>& target, int evt, std::unique_ptr<Record> record)
      REQUIRES(!mPostMutex) {
    static_assert(std::is_same_v<typename Proxy::Messages::EveryEventRecord, Record>,
                  "the proxy does not declare this record for every event");
    return postRecord(target, evt, std::move(record));
  }

  void run() REQUIRES(!mPostMutex) override;

 private:
  static constexpr size_t kNameCapacity = 102;

  template <class Record>
  int postRecord(const SmartPtr<Callback>& target, int evt, std::unique_ptr<Record> record)
      REQUIRES(!mPostMutex) {
    Record* data = record.release();
    const int result = postMsg(target, evt, static_cast<void*>(data));
    if (result != QEL_SUCCESS) record.reset(data);
    return result;
  }

  int postMsgLocked(const SmartPtr<Callback>& target, int evt, void* data) REQUIRES(mPostMutex);
  void dispatch(void* queued);
  void drain() REQUIRES(!mPostMutex);

  PlatformMsgQueue mQueue;
  const SmartPtr<Callback> mTaskCallback;
  // Makes accepting a post and queueing it one step, so that none can slip in behind the drain.
  PlatformMutex mPostMutex{lock_order::kTaskPost};
  std::atomic<bool> mTaskStop = false;
  bool mHasThread GUARDED_BY(mPostMutex) = false;
  bool mPostmsgStop GUARDED_BY(mPostMutex) = false;
  char mName[kNameCapacity];
};
