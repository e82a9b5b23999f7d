#include "TMPseudoEncCtxInfo.h"

#include <tuple>

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

// The head unit is told of this category every time, also when nothing has changed.
constexpr uint32_t kAlwaysAnnouncedCategory = 0xF000FFFF;

// A message counts its rectangles in 16 bits, and two are the foreground's and the pixels'.
constexpr size_t kMaxHostRecords = UINT16_MAX - 2;

auto contextOf(const CommonAPIService::FbCntxtInfo_Tag& record) {
  return std::tie(record.appId, record.trustLevelAppCategory, record.trustLevelContentCategory,
                  record.appCategory, record.contentCategory);
}

RectInfo rectOf(const CommonAPIService::Rect_Tag& rect) {
  return {static_cast<uint16_t>(rect.left), static_cast<uint16_t>(rect.Top),
          static_cast<uint16_t>(rect.right), static_cast<uint16_t>(rect.Bottom)};
}

}  // namespace

int TMPseudoEncCtxInfo::setCntxtInfo(const TmCtxInfo& info) {
  Record record{};
  record.appId = info.appId;
  record.trustLevelAppCategory = info.trustLevelAppCategory;
  record.trustLevelContentCategory = info.trustLevelContentCategory;
  record.appCategory = info.appCategory;
  record.contentCategory = info.contentCategory;
  if (contextOf(record) == contextOf(mForeground) && info.appCategory != kAlwaysAnnouncedCategory) {
    return QEL_FAILURE;
  }

  mForeground = record;
  if (CommonAPIService* service = CommonAPIService::getInstance()) service->unsetCntxtInfoFlag();
  QEL_DEBUG("success setCntxtInfo!");
  return QEL_SUCCESS;
}

TMPseudoEncCtxInfo TMPseudoEncCtxInfo::snapshot() const {
  TMPseudoEncCtxInfo copy;
  copy.mForeground = mForeground;
  CommonAPIService* service = CommonAPIService::getInstance();
  if (service && service->isSetFbCtxtInfo() == QEL_TRUE) {
    copy.mHostRecords = service->getFbCntxtInfo();
    if (copy.mHostRecords.size() > kMaxHostRecords) copy.mHostRecords.resize(kMaxHostRecords);
  }
  return copy;
}

bool TMPseudoEncCtxInfo::encode(const Source& /*src*/, ByteWriter& dst, const RectInfo& rect,
                                const PixelFormat& /*client*/) const {
  for (const Record& record : mHostRecords) writeRect(dst, rectOf(record.rect), record);
  writeRect(dst, rect, mForeground);
  return dst.ok();
}

void TMPseudoEncCtxInfo::writeRect(ByteWriter& dst, const RectInfo& rect, const Record& record) {
  updateFrmBufHdr(dst, PSEUDO_ENC_TYPE_CTX_INFO, rect);
  dst.u32(record.appId);
  dst.u16(static_cast<uint16_t>(record.trustLevelAppCategory));
  dst.u16(static_cast<uint16_t>(record.trustLevelContentCategory));
  dst.u32(record.appCategory);
  dst.u32(record.contentCategory);
  dst.u32(record.contentRules);
}
