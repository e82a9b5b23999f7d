#pragma once

#include <atomic>
#include <list>

#include "CommonAPIService.h"
#include "LibraryScope.h"
#include "PlatformMutex.h"
#include "ServiceDesktop.h"

inline QEL_FLAG toFlag(bool value) { return value ? QEL_TRUE : QEL_FALSE; }

// The service's members, kept out of the header that hosts compile against.
struct CommonAPIService::State {
  // A reset clears the flag and leaves the value.
  template <class Record>
  struct Setting {
    void set(const Record& record) {
      value = record;
      valid = QEL_TRUE;
    }

    Record value{};
    QEL_FLAG valid = QEL_FALSE;
  };

  static constexpr int kBetweenBatches = -1;

  // The host may call back in, so a caller finishes its changes first.
  void notifyHost(eCommonApiEvents event, void* data) REQUIRES(mMutex) {
    if (Callback* callback = mExtCallback) {
      const LibraryScope inHost;
      callback->cb(event, data);
    }
  }

  void withdrawFbContext() REQUIRES(mMutex);
  // Returns whether the record was taken.
  bool addFbContext(const FbCntxtInfo_Tag& info, int itemsRemaining, bool handleBlock)
      REQUIRES(mMutex);
  void dropFirstAudioContext(unsigned appId) REQUIRES(mMutex);

  PlatformMutex mMutex{lock_order::kCommonApi};

  // Written under the mutex; atomic for prepareVoiceEngine(), which reads it without.
  std::atomic<Callback*> mExtCallback{nullptr};
  std::atomic<Callback*> mMediaSessionCallback{nullptr};
  ServiceDesktop* m_pServerDesktopObj GUARDED_BY(mMutex) = nullptr;

  QEL_FLAG mRemoteDisplay GUARDED_BY(mMutex) = QEL_FALSE;
  VersionInfo_Tag mClientVersion GUARDED_BY(mMutex) = {};
  QEL_FLAG mNightMode GUARDED_BY(mMutex) = QEL_FALSE;
  QEL_FLAG mDriveMode GUARDED_BY(mMutex) = QEL_FALSE;
  MicMode_Tag mMicMode GUARDED_BY(mMutex) = {};

  Setting<DisplayConfig_Tag> mDisplay GUARDED_BY(mMutex);
  Setting<ScalingConfig_Tag> mScaling GUARDED_BY(mMutex);
  PixelFormat mClientPixelFormat GUARDED_BY(mMutex) = {};

  Setting<EventConfig_Tag> mClientEvents GUARDED_BY(mMutex);
  Setting<EventConfig_Tag> mServerEvents GUARDED_BY(mMutex);
  Setting<EventConfig_Tag> mNegotiatedEvents GUARDED_BY(mMutex);
  uint32_t mClientKeyConfig GUARDED_BY(mMutex) = 0;
  EventMapping_Tag mEventMapping GUARDED_BY(mMutex) = {};

  QEL_FLAG mIsFbCntxtInfoValid GUARDED_BY(mMutex) = QEL_FALSE;
  std::list<FbCntxtInfo_Tag> mFbContext GUARDED_BY(mMutex);
  // The count that the batch being collected started with.
  int mItemsRemaining GUARDED_BY(mMutex) = kBetweenBatches;
  FbBlockInfo_Tag mFbBlock GUARDED_BY(mMutex) = {};

  // Valid while it is not empty.
  std::list<AudioCntxtInfo_Tag> mAudioContext GUARDED_BY(mMutex);
  QEL_FLAG mSilentPacket GUARDED_BY(mMutex) = QEL_FALSE;
  AudioBlockInfo_Tag mAudioBlock GUARDED_BY(mMutex) = {};
};
