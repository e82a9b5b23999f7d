#include "PlatformMsgQueue.h"

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

PlatformMsgQueue::PlatformMsgQueue() { mMutex.condInit(); }

PlatformMsgQueue::~PlatformMsgQueue() { mMutex.condDestroy(); }

int PlatformMsgQueue::sendMsg(void* msg, eMsgPriority priority) {
  ScopedLock lock(mMutex);
  QEL_INFO("Mutex has been acquired");
  if (priority == MSG_PRIORITY_HIGH) {
    mMessages.push_front(msg);
  } else {
    mMessages.push_back(msg);
  }
  mMutex.condSignal();
  return QEL_SUCCESS;
}

int PlatformMsgQueue::recvMsg(void** msg) {
  ScopedLock lock(mMutex);
  if (mMessages.empty()) mMutex.condWait();
  return takeHead(msg);
}

int PlatformMsgQueue::recvMsgNoWait(void** msg) {
  ScopedLock lock(mMutex);
  return takeHead(msg);
}

int PlatformMsgQueue::takeHead(void** msg) {
  if (mMessages.empty()) return QEL_FAILURE;
  *msg = mMessages.front();
  mMessages.pop_front();
  return QEL_SUCCESS;
}
