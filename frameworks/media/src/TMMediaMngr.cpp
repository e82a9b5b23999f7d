#include "TMMediaMngr.h"

#include <utility>

#include "Logging.h"
#include "PlatformNwkPoller.h"
#include "TMMediaSession.h"
#include "Task.h"

QEL_LOG_MODULE(QEL_MOD_MEDIA);

namespace {

TMMediaSession* sessionOf(MediaSessionHandle handle) {
  return static_cast<TMMediaSession*>(handle);
}

void print(const std::list<TMMediaSession*>& sessions) {
  for (const TMMediaSession* session : sessions) {
    QEL_INFO("sessionList: %d", session->getSessionId());
  }
}

}  // namespace

std::atomic<TMMediaMngr*> TMMediaMngr::gTMMediaMngr = nullptr;
std::atomic<Task*> TMMediaMngr::m_pMediaCoreTask = nullptr;

TMMediaMngr* TMMediaMngr::createInstance() {
  QEL_TRACE();
  if (!gTMMediaMngr) {
    auto* manager = new TMMediaMngr;
    if (getMediaCoreTask()->start() != QEL_SUCCESS) {
      QEL_ERROR("MediaMngr object not created: its task did not start");
      delete manager;
      return nullptr;
    }
    QEL_INFO("MediaMngr object created");
    gTMMediaMngr = manager;
  }
  return gTMMediaMngr;
}

TMMediaMngr* TMMediaMngr::getInstance() { return gTMMediaMngr; }

void TMMediaMngr::releaseInstance() {
  QEL_TRACE();
  delete gTMMediaMngr.exchange(nullptr);
}

Task* TMMediaMngr::getMediaCoreTask() { return m_pMediaCoreTask; }

bool TMMediaMngr::isForPollerThread() {
  return PlatformNwkPoller::isPollerThread() || PollerThreadStandIn::namesThisThread();
}

TMMediaMngr::TMMediaMngr() { m_pMediaCoreTask = new Task("MediaManager"); }

TMMediaMngr::~TMMediaMngr() {
  getMediaCoreTask()->stop();
  delete m_pMediaCoreTask.exchange(nullptr);
}

int TMMediaMngr::createSession(MediaDirectionE dir, MediaSessionHandle* handle) {
  QEL_DEBUG("createSession << %08x", logId(handle));
  auto* session = new TMMediaSession(dir);
  *handle = session;
  const int result = session->createSession(session);
  ScopedLock lock(mListMutex);
  mSessions.push_back(session);
  return result;
}

int TMMediaMngr::initSession(MediaSessionHandle handle) {
  QEL_TRACE();
  if (!handle) {
    QEL_ERROR("TMMediaMngr::initSession:Invalid Input arguments");
    return QEL_FAILURE;
  }
  sessionOf(handle)->initSession();
  return sessionOf(handle)->setSessionParams();
}

int TMMediaMngr::startSession(MediaSessionHandle handle, Callback& cb,
                              const MediaParamsTag& params) {
  QEL_TRACE();
  TMMediaSession* session = sessionOf(handle);
  {
    ScopedLock lock(mListMutex);
    mActiveSessions.push_back(session);
  }
  session->setMediaDir(params.direction);
  session->setRemoteSocket(params.targetAddr);
  if (session->enableSession(cb, handle, params) == QEL_FAILURE) QEL_ERROR("enableSession failed");
  return QEL_SUCCESS;
}

int TMMediaMngr::stopSession(MediaSessionHandle handle) {
  QEL_TRACE();
  {
    ScopedLock lock(mListMutex);
    mActiveSessions.remove(sessionOf(handle));
  }
  const int result = sessionOf(handle)->disableSession();
  if (result == QEL_FAILURE) QEL_ERROR("disableSession failed");
  return result;
}

int TMMediaMngr::setBlockAudio(MediaSessionHandle handle, QEL_FLAG block) {
  QEL_TRACE();
  if (handle) sessionOf(handle)->setBlockAudio(block);
  return QEL_SUCCESS;
}

int TMMediaMngr::deinitSession(MediaSessionHandle handle) {
  QEL_TRACE();
  return handle ? sessionOf(handle)->releaseSession() : QEL_SUCCESS;
}

int TMMediaMngr::destroySession(MediaSessionHandle* handle) {
  QEL_TRACE();
  if (!handle || !*handle) {
    QEL_ERROR("TMMediaMngr::destroySession:Invalid Input arguments");
    return QEL_FAILURE;
  }
  TMMediaSession* session = sessionOf(std::exchange(*handle, nullptr));
  {
    ScopedLock lock(mListMutex);
    mSessions.remove(session);
    mActiveSessions.remove(session);
  }
  session->releaseSession();
  delete session;
  return QEL_SUCCESS;
}

void TMMediaMngr::printSessionList() const {
  ScopedLock lock(mListMutex);
  print(mSessions);
}

void TMMediaMngr::printActiveSessionList() const {
  ScopedLock lock(mListMutex);
  print(mActiveSessions);
}
