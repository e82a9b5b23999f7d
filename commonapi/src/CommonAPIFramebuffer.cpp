// What the phone is showing, and the head unit's blocking of it.

#include "CommonAPIState.h"
#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

namespace {

bool withdrawsContext(const CommonAPIService::FbCntxtInfo_Tag& info) {
  return info.appCategory == 0 && info.contentCategory == 0 && info.rect.left == 0 &&
         info.rect.Top == 0;
}

}  // namespace

void CommonAPIService::State::withdrawFbContext() {
  QEL_INFO("CommonAPIService::setFbCtxtInfo  reset");
  mIsFbCntxtInfoValid = QEL_FALSE;
  mFbContext.clear();
  mItemsRemaining = kBetweenBatches;
  if (m_pServerDesktopObj) m_pServerDesktopObj->setContextFlagCommonAPI();
}

bool CommonAPIService::State::addFbContext(const FbCntxtInfo_Tag& info, int itemsRemaining,
                                           bool handleBlock) {
  QEL_INFO("CommonAPIService::setFbCtxtInfo  itemsRemaining %d,mItemsRemaining %d", itemsRemaining,
           mItemsRemaining);
  if (mItemsRemaining < itemsRemaining) {
    QEL_INFO("CommonAPIService::setFbCtxtInfo  new context information");
    mFbContext.clear();
    mItemsRemaining = itemsRemaining;
  }
  if (itemsRemaining != 0) {
    QEL_INFO("CommonAPIService::setFbCtxtInfo  ContextInfo is pending");
    mFbContext.push_back(info);
    return true;
  }

  QEL_INFO("CommonAPIService::setFbCtxtInfo  ContextInfo is not pending, set to VNC");
  if (!m_pServerDesktopObj) {
    QEL_INFO("m_pServerDesktopObj is NULL");
    return false;
  }
  mIsFbCntxtInfoValid = QEL_TRUE;
  mFbContext.push_back(info);
  mItemsRemaining = kBetweenBatches;
  m_pServerDesktopObj->setContextFlagCommonAPI();
  m_pServerDesktopObj->numCtxtRect(static_cast<unsigned>(mFbContext.size()));
  m_pServerDesktopObj->setHandleBlock(handleBlock);
  QEL_INFO("m_pServerDesktopObj is valid");
  return true;
}

int CommonAPIService::setFbCtxtInfo(FbCntxtInfo_Tag& info, unsigned itemsRemaining,
                                    bool handleBlock) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  bool taken = false;
  if (withdrawsContext(info)) {
    mState->withdrawFbContext();
  } else {
    taken = mState->addFbContext(info, static_cast<int>(itemsRemaining), handleBlock);
  }
  QEL_INFO(" setFbCtxtInfo : %d ", taken);
  return taken;
}

int CommonAPIService::resetCtxtInfo(QEL_FLAG fb, QEL_FLAG audio, unsigned appId) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  mState->mIsFbCntxtInfoValid = fb;
  mState->mFbContext.clear();
  if (mState->m_pServerDesktopObj) {
    mState->m_pServerDesktopObj->setContextFlagCommonAPI();
  } else {
    QEL_INFO("resetting context info");
  }
  if (!audio) mState->dropFirstAudioContext(appId);
  QEL_INFO(" resetCtxtInfo : fb=%d audio=%d appId=%d", fb, audio, appId);
  return 1;
}

void CommonAPIService::unsetCntxtInfoFlag() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  QEL_INFO(" unsetting mIsFbCntxtInfoValid");
  mState->mIsFbCntxtInfoValid = QEL_FALSE;
  if (mState->m_pServerDesktopObj) mState->m_pServerDesktopObj->setHandleBlock(false);
  mState->mFbContext.clear();
}

QEL_FLAG CommonAPIService::isSetFbCtxtInfo() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  QEL_INFO(" isSetFbCtxtInfo : %d ", mState->mIsFbCntxtInfoValid);
  return mState->mIsFbCntxtInfoValid;
}

std::list<CommonAPIService::FbCntxtInfo_Tag> CommonAPIService::getFbCntxtInfo() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  QEL_INFO("getFbCntxtInfo nOfRectangle  %d", static_cast<int>(mState->mFbContext.size()));
  int index = 0;
  for (const FbCntxtInfo_Tag& info : mState->mFbContext) {
    QEL_INFO("getFbCntxtInfo Rectangle %d: app[%d] cnt[%d]", index, info.appCategory,
             info.contentCategory);
    QEL_INFO(" getFbCntxtInfo :Rect Bottom[%d] left[%d] right[%d] Top[%d]", info.rect.Bottom,
             info.rect.left, info.rect.right, info.rect.Top);
    ++index;
  }
  return mState->mFbContext;
}

int CommonAPIService::setFbBlocked(Rect_Tag rect, int reason, int appId) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  mState->mFbBlock = {0, reason, appId, rect};
  QEL_INFO(" setFbBlocked : reason=%d id=%d", reason, appId);
  mState->notifyHost(COMMON_API_EVT_FB_BLOCKING, &mState->mFbBlock);
  return static_cast<int>(mState->mFbBlock.result);
}

void CommonAPIService::setFbUnblocked() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  mState->mFbBlock = {0, -1, -1, {-1, -1, -1, -1}};
  QEL_INFO("CommonAPIService::setFbUnblocked");
  mState->notifyHost(COMMON_API_EVT_FB_BLOCKING, &mState->mFbBlock);
}
