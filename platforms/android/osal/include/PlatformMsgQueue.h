#pragma once

#include <deque>

#include "PlatformMutex.h"

enum eMsgPriority : int {
  MSG_PRIORITY_NORMAL = 0,  // to the tail
  MSG_PRIORITY_HIGH = 1,    // to the head
};

// An unbounded queue of pointers, which it never reads or frees. Any thread sends; one receives.
class PlatformMsgQueue {
 public:
  PlatformMsgQueue();
  ~PlatformMsgQueue();

  int sendMsg(void* msg, eMsgPriority priority) REQUIRES(!mMutex);

  // Waits once when the queue is empty, and fails when it is still empty after that.
  int recvMsg(void** msg) REQUIRES(!mMutex);
  int recvMsgNoWait(void** msg) REQUIRES(!mMutex);

 private:
  int takeHead(void** msg) REQUIRES(mMutex);

  PlatformMutex mMutex{lock_order::kTaskQueue};
  std::deque<void*> mMessages GUARDED_BY(mMutex);
};
