#pragma once

#include <atomic>
#include <list>

#include "Callback.h"
#include "MediaTypes.h"
#include "PlatformMutex.h"
#include "QelTypes.h"
#include "ThreadStandIn.h"

class Task;
class TMMediaSession;

// The front door to the audio sessions, and the owner of the "MediaManager" task on which they
// start and stop.
//
// Any thread may call; the caller keeps a session's destruction apart from other calls with its
// handle. Operations return QEL_SUCCESS or QEL_FAILURE.
class TMMediaMngr {
 public:
  // Not reference counted. Sessions are destroyed before the release. Null when the task does not
  // start.
  [[nodiscard]] static TMMediaMngr* createInstance();
  static TMMediaMngr* getInstance();
  static void releaseInstance();
  static Task* getMediaCoreTask();
  // Whether the caller may act for the network poller's thread, on which a session receives and
  // its jitter buffer is written: it runs on it, or on a thread that a PollerThreadStandIn names.
  static bool isForPollerThread();
  // Acts for the poller's thread: that of a test that hands a session its datagrams, or a jitter
  // buffer its bytes, itself.
  using PollerThreadStandIn = ThreadStandIn<class PollerThread>;

  // These four never wait for another thread, so they may be called under any lock. Success means
  // "posted": the outcome reaches `cb` later, as an eMediaSessionEvents code with the handle.
  int createSession(MediaDirectionE dir, MediaSessionHandle* handle) REQUIRES(!mListMutex);
  int initSession(MediaSessionHandle handle);
  int startSession(MediaSessionHandle handle, Callback& cb, const MediaParamsTag& params)
      REQUIRES(!mListMutex);
  int stopSession(MediaSessionHandle handle) REQUIRES(!mListMutex);

  // These three may wait for the common API service's mutex, or for a thread that does. Their
  // caller holds neither that mutex nor any lock that is taken under it.
  int setBlockAudio(MediaSessionHandle handle, QEL_FLAG block);
  // Stops the session on this thread, whatever state it is in. It reports nothing afterwards.
  int deinitSession(MediaSessionHandle handle);
  // Includes deinitSession(), and nulls the handle.
  int destroySession(MediaSessionHandle* handle) REQUIRES(!mListMutex);

  void printSessionList() const REQUIRES(!mListMutex);
  void printActiveSessionList() const REQUIRES(!mListMutex);

 private:
  TMMediaMngr();
  ~TMMediaMngr();

  static std::atomic<TMMediaMngr*> gTMMediaMngr;
  static std::atomic<Task*> m_pMediaCoreTask;

  // Never held while a session is built, destroyed, started or stopped.
  mutable PlatformMutex mListMutex{lock_order::kMediaLists};
  std::list<TMMediaSession*> mSessions GUARDED_BY(mListMutex);
  // Those whose start has been posted and whose stop has not.
  std::list<TMMediaSession*> mActiveSessions GUARDED_BY(mListMutex);
};
