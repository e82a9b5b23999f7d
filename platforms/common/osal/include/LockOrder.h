#pragma once

#include <cstdint>

// The library's lock order, as docs/architecture.md lists it: each PlatformMutex is built with its
// place here. A thread takes locks of rising rank. Locks that the order lists as independent share
// a rank and may nest either way, but two such mutexes, once nested, keep that order for as long as
// both live; a "then" inside a rank is a chain, whose steps are taken in order. Only a lock marked
// kReentered may be taken again by the thread that holds it. A debug build aborts on a lock taken
// against any of this; a release build keeps nothing of it, so a LockRank there is empty and the
// names are never stored.

#ifndef NDEBUG
#define QEL_CHECK_LOCK_ORDER 1
#endif

enum class LockChain : uint8_t { kNone, kUpdate, kAudioServer, kServer, kDisplay, kSocket, kTask };

// Whether the thread that holds a lock may take it again: only where code that runs under the lock
// calls back into its owner by design.
enum class LockReentry : uint8_t { kNever, kReentered };

// The rank of a lock that is neither checked nor counted as held.
inline constexpr uint8_t kLockOutsideTheOrder = 0;

#ifdef QEL_CHECK_LOCK_ORDER
struct LockRank {
  uint8_t rank;
  LockChain chain;
  uint8_t step;
  const char* name;
  LockReentry reentry = LockReentry::kNever;
};
#else
struct LockRank {
  constexpr LockRank(uint8_t /*rank*/, LockChain /*chain*/, uint8_t /*step*/, const char*,
                     LockReentry /*reentry*/ = LockReentry::kNever) {}
};
#endif

namespace lock_order {

using C = LockChain;
inline constexpr LockReentry kReentered = LockReentry::kReentered;

// Held for the whole of a task's dispatch, during which the dispatched code may post through the
// same proxy.
inline constexpr LockRank kCallbackProxy{1, C::kNone, 0, "a callback proxy", kReentered};

inline constexpr LockRank kUpdateRequest{2, C::kUpdate, 0, "TMFbUpdateHandler::mRequestMutex"};
inline constexpr LockRank kUpdateBuffer{2, C::kUpdate, 1, "TMFbUpdateHandler::mBufferMutex"};
inline constexpr LockRank kEncodingContext{2, C::kUpdate, 2, "TMEncoding::mContextMutex"};
// "AudioServer" is joined under the control mutex.
inline constexpr LockRank kAudioServerControl{2, C::kAudioServer, 0,
                                              "PlatformAudioServer::mControlMutex"};
inline constexpr LockRank kAudioServerData{2, C::kAudioServer, 1,
                                           "PlatformAudioServer::mMediaDataMutex"};
inline constexpr LockRank kMediaBlock{2, C::kAudioServer, 2, "TMMediaSession::mBlockMutex"};
inline constexpr LockRank kMediaPlaying{2, C::kAudioServer, 3, "TMMediaSession::mPlayingMutex"};
inline constexpr LockRank kMediaSend{2, C::kAudioServer, 4, "TMMediaSession::mSendMutex"};

// The host's service callback runs under it and may call back into the library.
inline constexpr LockRank kCommonApi{3, C::kNone, 0, "CommonAPIState::mMutex", kReentered};

inline constexpr LockRank kHostListener{4, C::kNone, 0, "TMSVnc::HostListener"};
inline constexpr LockRank kController{4, C::kNone, 0, "TMSController::mTextMutex"};
inline constexpr LockRank kControllerVnc{4, C::kNone, 0, "TMSVnc::mMutex"};
inline constexpr LockRank kControllerMedia{4, C::kNone, 0, "TMSMedia::mSlotMutex"};

inline constexpr LockRank kDeviceStatus{5, C::kNone, 0, "TMDeviceStatus::mMutex"};
// Expiry callbacks run under it, and may arm and cancel timers.
inline constexpr LockRank kTimerService{5, C::kNone, 0, "QelPlatformTimer::mMutex", kReentered};
// "AudioClient" is joined and the host's handleRTPClient called under it.
inline constexpr LockRank kAudioClientControl{5, C::kNone, 0, "PlatformAudioClient::mControlMutex"};

inline constexpr LockRank kVncServer{6, C::kServer, 0, "TMVNCServer::mMutex"};
inline constexpr LockRank kConnectionList{6, C::kServer, 1, "TMVNCController::mListMutex"};

inline constexpr LockRank kConnectionSend{7, C::kNone, 0, "TMVNCConnection::mSendMutex"};

// The host's device manager and the display object are called with mDisplayMutex held, and the
// host with mInfoMutex held.
inline constexpr LockRank kDisplayTurnstile{8, C::kDisplay, 0, "QelDisplayInterface::mTurnstile"};
inline constexpr LockRank kDisplay{8, C::kDisplay, 1, "QelDisplayInterface::mDisplayMutex"};
inline constexpr LockRank kDisplayConfig{8, C::kDisplay, 2, "QelDisplayInterface::mConfigMutex"};
inline constexpr LockRank kDeviceInfo{8, C::kNone, 0, "QelDeviceMngr::mInfoMutex"};

// A device event reaches its listener under it.
inline constexpr LockRank kDeviceEvents{9, C::kNone, 0, "QelDeviceMngr_Android::mMutex"};

// Leaves: nothing is called under them that takes a lock from above.
inline constexpr LockRank kConnectionState{10, C::kNone, 0, "TMVNCConnection::mStateMutex"};
inline constexpr LockRank kSocketReader{10, C::kNone, 0, "VNCSocketReader::mMutex"};
inline constexpr LockRank kEncodingSettings{10, C::kNone, 0, "TMEncoding::mMutex"};
inline constexpr LockRank kUpdateQueue{10, C::kNone, 0, "TMFbUpdateHandler::mQueueMutex"};
inline constexpr LockRank kUpdateWake{10, C::kNone, 0, "TMFbUpdateHandler::mWakeMutex"};
inline constexpr LockRank kKeyState{10, C::kNone, 0, "TMClientInputHandler::mKeyMutex"};
inline constexpr LockRank kEventMap{10, C::kNone, 0, "TMEventMap::mMutex"};
inline constexpr LockRank kMediaLists{10, C::kNone, 0, "TMMediaMngr::mListMutex"};
inline constexpr LockRank kJitterBuffer{10, C::kNone, 0, "TMMediaBuffer::mMutex"};
inline constexpr LockRank kAudioEnd{10, C::kNone, 0, "PlatformAudioEnd::mEndMutex"};
inline constexpr LockRank kPoller{10, C::kNone, 0, "PlatformNwkPoller::mMutex"};
inline constexpr LockRank kHostObjects{10, C::kNone, 0, "TMSHostObjects::mMutex"};
inline constexpr LockRank kSocketAddress{10, C::kNone, 0, "PlatformSocketAddr::mMutex"};
inline constexpr LockRank kSocket{10, C::kSocket, 0, "PlatformSocket::mMutex"};
inline constexpr LockRank kSocketQuickRead{10, C::kSocket, 1, "PlatformSocket::mQuickReadMutex"};
// A post is queued under the post mutex, and a queued message holds a reference to its target.
inline constexpr LockRank kTaskPost{10, C::kTask, 0, "Task::mPostMutex"};
inline constexpr LockRank kTaskQueue{10, C::kTask, 1, "PlatformMsgQueue::mMutex"};
inline constexpr LockRank kReferenceCount{10, C::kTask, 2, "SmartPtr's count"};

// It guards only the desktop's ending against a change of presentation mode, and nothing is
// called under it that takes a lock.
inline constexpr LockRank kDesktop{kLockOutsideTheOrder, C::kNone, 0, "TmServerDesktop::mMutex"};

}  // namespace lock_order
