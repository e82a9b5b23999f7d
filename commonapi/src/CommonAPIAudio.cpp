// What the phone is playing, and the head unit's blocking of it.

#include <algorithm>

#include "CommonAPIState.h"
#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

namespace {

using AudioRecord = CommonAPIService::AudioCntxtInfo_Tag;
using AudioList = std::list<AudioRecord>;

// One line has a module to itself, so that a host can ask for it alone.
constexpr eQelLogModule kCategoryResetModule{256};

void eraseApp(AudioList& list, unsigned appId) {
  list.remove_if([appId](const AudioRecord& record) {
    if (record.appId != appId) return false;
    QEL_INFO("Erased on with appId: %d", appId);
    return true;
  });
}

// The new categories come to stand in front of the other applications', the last one first.
void replaceCategories(AudioList& list, unsigned appId, const int* first, const int* last,
                       QEL_FLAG content) {
  list.remove_if([appId](const AudioRecord& record) {
    QEL_DEBUG("Checking if appId already exists");
    if (record.appId != appId) return false;
    QEL_DEBUG("AppId found, need to delete it");
    return true;
  });
  for (const int* category = first; category != last; ++category) {
    const bool repeated = std::find(first, category, *category) != category;
    if (repeated) continue;
    list.push_front({static_cast<uint32_t>(*category), appId});
    QEL_INFO(" setAudioCtxtInfo pushed : avail=%d audio=%d appId=%d", content, *category, appId);
  }
}

}  // namespace

void CommonAPIService::State::dropFirstAudioContext(unsigned appId) {
  const auto found =
      std::find_if(mAudioContext.begin(), mAudioContext.end(), [appId](const AudioRecord& record) {
        QEL_INFO("  Cat [%d] appId[%d]", record.category, record.appId);
        return record.appId == appId;
      });
  if (found != mAudioContext.end()) {
    mAudioContext.erase(found);
    QEL_INFO(" Success Removal of Audio Context ");
  }
  if (mAudioContext.empty()) QEL_INFO(" No   More Audio Context ");
}

int CommonAPIService::setAudioCtxtInfo(QEL_FLAG content, int* categories, unsigned appId, int count,
                                       int defaultCategory) {
  QEL_TRACE();
  const int* first = categories;
  const int* last = first && count > 0 ? first + count : first;
  QEL_DEBUG("setAudioCtxtInfo a:%d b:%d c:%d d:%d", content, first != last ? *first : 0, appId,
            count);
  const bool uncategorised = std::all_of(first, last, [](int category) { return category == 0; });

  ScopedLock lock(mState->mMutex);
  AudioList& list = mState->mAudioContext;
  if (content == QEL_FALSE) {
    QEL_DEBUG("all appCategories are 0, but content false so sending 0");
    eraseApp(list, appId);
  } else if (content == QEL_TRUE && uncategorised) {
    QEL_DEBUG("all appCategories are 0, but content true so reset the categories");
    eraseApp(list, appId);
    QEL_LOG(QEL_LOG_INFO, kCategoryResetModule, "App categories has been reset for appId: %u",
            appId);
    list.push_back({static_cast<uint32_t>(defaultCategory), appId});
  } else {
    replaceCategories(list, appId, first, last, content);
  }
  if (list.empty()) QEL_INFO(" No   More Audio Context ");
  return 1;
}

int CommonAPIService::reSetAudioContextInformation(int appId) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  eraseApp(mState->mAudioContext, static_cast<unsigned>(appId));
  return 1;
}

QEL_FLAG CommonAPIService::isSetAudioCtxtInfo() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  const QEL_FLAG valid = toFlag(!mState->mAudioContext.empty());
  QEL_INFO(" isSetAudioCtxtInfo : %d", valid);
  return valid;
}

AudioList CommonAPIService::getAudioCtxtInfo() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  QEL_INFO("getAudioCtxtInfo : size=%d", static_cast<int>(mState->mAudioContext.size()));
  return mState->mAudioContext;
}

void CommonAPIService::setSilentPacketStatus(QEL_FLAG playing) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  mState->mSilentPacket = playing;
}

QEL_FLAG CommonAPIService::isSilentPacketPlaying() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mSilentPacket;
}

void CommonAPIService::registerCbForTmMediaSession(Callback* cb) {
  QEL_TRACE();
  QEL_DEBUG("registerCbForTmMediaSession << %08x", logId(cb));
  mState->mMediaSessionCallback = cb;
}

void CommonAPIService::notifyToTMMediaSession() { QEL_TRACE(); }

int CommonAPIService::setAudioBlocked(int appId, int reason) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  QEL_INFO(" setAudioBlocked :reason=%d id=%d", reason, appId);
  mState->mAudioBlock.reason = reason;
  mState->mAudioBlock.appId = appId;
  mState->notifyHost(COMMON_API_EVT_AUDIO_BLOCKING, &mState->mAudioBlock);
  return static_cast<int>(mState->mAudioBlock.result);
}

void CommonAPIService::setAudioUnblocked(int appId) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  QEL_INFO(" setAudioUnblocked :id=%d", appId);
  mState->mAudioBlock.reason = 0;
  mState->mAudioBlock.appId = appId;
  mState->notifyHost(COMMON_API_EVT_AUDIO_BLOCKING, &mState->mAudioBlock);
}
