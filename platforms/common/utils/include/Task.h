#pragma once

#include <atomic>
#include <memory>

#include "Callback.h"
#include "PlatformMsgQueue.h"
#include "PlatformThread.h"
#include "QelTypes.h"
#include "SmartPtr.h"

inline constexpr int TASK_SHUT_DOWN = 1;

// A thread that calls `cb(evt, data)` of each posted target, one at a time and in posting order.
//
// Any thread may post, and never waits for the task. Every accepted post is dispatched, at the
// latest inside stop(); once stop() has begun, posts are refused. A task runs once.
class Task : public PlatformThread, public PlatformRunnable {
 public:
  explicit Task(const char* name);

  void start();

  // Returns when the queue is drained and the thread has ended. Not for the task's own thread.
  void stop() EXCLUDES(mPostMutex);

  // Whether the caller runs on this task's thread. Cheap enough for a check on every call.
  bool isCurrent() const;
  // The same for a task that may be absent.
  static bool isCurrent(const Task* task) { return task && task->isCurrent(); }

  // Returns QEL_FAILURE when refused. `data` passes through untouched.
  int postMsg(const SmartPtr<Callback>& target, int evt, void* data) EXCLUDES(mPostMutex);

  // Posts a record that the target frees. A refused record is freed here.
  template <class Record>
  int postMsg(const SmartPtr<Callback>& target, int evt, std::unique_ptr<Record> record) {
    Record* data = record.release();
    const int result = postMsg(target, evt, static_cast<void*>(data));
    if (result != QEL_SUCCESS) record.reset(data);
    return result;
  }

  void run() override;

 private:
  static constexpr size_t kNameCapacity = 102;

  int postMsgLocked(const SmartPtr<Callback>& target, int evt, void* data) REQUIRES(mPostMutex);
  void dispatch(void* queued);
  void drain() EXCLUDES(mPostMutex);

  PlatformMsgQueue mQueue;
  const SmartPtr<Callback> mTaskCallback;
  // Makes accepting a post and queueing it one step, so that none can slip in behind the drain.
  PlatformMutex mPostMutex{lock_order::kTaskPost};
  std::atomic<bool> mTaskStop = false;
  bool mPostmsgStop GUARDED_BY(mPostMutex) = false;
  char mName[kNameCapacity];
};
