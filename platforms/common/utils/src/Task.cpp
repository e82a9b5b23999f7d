#include "Task.h"

#include <unistd.h>

#include <cstdio>

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

namespace {

// Nothing waits on this pause: the join below returns only once run() has drained the queue,
// however soon the thread sees the stop. It merely lengthens every stop, and stays so that a stop
// takes the time that it always has.
constexpr useconds_t kStopPauseUs = 5000;

// The task whose thread this is, for the whole of its run().
thread_local const Task* tCurrentTask = nullptr;

struct TaskMessage {
  SmartPtr<Callback> target;
  int evt;
  void* data;
};

// The target of the message that wakes a stopping task.
class TaskCallback : public Callback {
 public:
  int cb(int evt, void* /*data*/) override {
    if (evt == TASK_SHUT_DOWN) {
      QEL_INFO("TaskCb::cb: TASK_SHUT_DOWN evt");
    } else {
      QEL_ERROR("TaskCb::cb: unhandled evt");
    }
    return QEL_SUCCESS;
  }
};

}  // namespace

Task::Task(const char* name) : PlatformThread(name), mTaskCallback(new TaskCallback) {
  std::snprintf(mName, sizeof mName, "%s", name ? name : "");
}

int Task::start() {
  QEL_TRACE();
  if (mTaskStop || createThread(*this) != QEL_SUCCESS) {
    QEL_ERROR("%s Task::start failed", mName);
    return QEL_FAILURE;
  }
  ScopedLock lock(mPostMutex);
  mHasThread = true;
  return QEL_SUCCESS;
}

void Task::stop() {
  QEL_TRACE();
  QEL_ASSERT_THREAD(!isCurrent(), "a task cannot stop itself");
  {
    ScopedLock lock(mPostMutex);
    mTaskStop = true;
    // Without a thread the task accepted nothing, so there is nothing to dispatch or wait for.
    if (!mHasThread) return;
    if (postMsgLocked(mTaskCallback, TASK_SHUT_DOWN, this) != QEL_SUCCESS) {
      QEL_ERROR("Task::stop - postMsg of TASK_SHUT_DOWN failed");
    }
  }
  if (usleep(kStopPauseUs) != 0) QEL_ERROR("Task::stop: sleep failed.");
  joinThread(nullptr);
}

bool Task::isCurrent() const { return tCurrentTask == this; }

int Task::postMsg(const SmartPtr<Callback>& target, int evt, void* data) {
  ScopedLock lock(mPostMutex);
  return postMsgLocked(target, evt, data);
}

int Task::postMsgLocked(const SmartPtr<Callback>& target, int evt, void* data) {
  // Nothing but the task's own thread may run what is posted to it.
  if (!mHasThread) {
    QEL_ERROR("%s Task::postMsg without a thread", mName);
    return QEL_FAILURE;
  }
  if (mPostmsgStop) {
    QEL_ERROR("%s Task::postMsg mPostmsgStop is true", mName);
    return QEL_FAILURE;
  }
  mPostmsgStop = mTaskStop;
  QEL_INFO("%s Task::postMsg %d -", mName, evt);
  return mQueue.sendMsg(new TaskMessage{target, evt, data}, MSG_PRIORITY_NORMAL);
}

void Task::run() {
  QEL_DEBUG("%s Task::run enter -", mName);
  tCurrentTask = this;
  while (!mTaskStop) {
    void* queued = nullptr;
    if (mQueue.recvMsg(&queued) == QEL_SUCCESS) dispatch(queued);
  }
  drain();
  tCurrentTask = nullptr;
}

void Task::dispatch(void* queued) {
  const std::unique_ptr<TaskMessage> message(static_cast<TaskMessage*>(queued));
  QEL_INFO("%s Task::run recvMsg %d -", mName, message->evt);
  if (message->target.get()) message->target->cb(message->evt, message->data);
}

void Task::drain() {
  {
    // stop() holds this from setting the flag until the last accepted message is queued.
    ScopedLock lock(mPostMutex);
  }
  void* queued = nullptr;
  while (mQueue.recvMsgNoWait(&queued) == QEL_SUCCESS) dispatch(queued);
}
