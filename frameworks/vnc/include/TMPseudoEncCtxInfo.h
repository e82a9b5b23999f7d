#pragma once

#include <list>

#include "CommonAPIService.h"
#include "TMEncodingImpl.h"
#include "TmCtxInfo.h"

// Tells the head unit what is on the screen: a rectangle for each record of the host's list, then
// one for the foreground application.
class TMPseudoEncCtxInfo final : public TMEncodingImpl {
 public:
  static constexpr size_t kRectBytes = kRectHeaderBytes + 20;

  // QEL_SUCCESS when the context changed; that also voids the host's list in the service.
  int setCntxtInfo(const TmCtxInfo& info);

  // A copy for one update, with the host's list as the service has it now.
  TMPseudoEncCtxInfo snapshot() const;
  size_t rectCount() const { return mHostRecords.size() + 1; }

  // `rect` is the foreground application's.
  bool encode(const Source& src, ByteWriter& dst, const RectInfo& rect,
              const PixelFormat& client) const override;

 private:
  using Record = CommonAPIService::FbCntxtInfo_Tag;

  static constexpr uint32_t kInitialContentCategory = 5;

  static void writeRect(ByteWriter& dst, const RectInfo& rect, const Record& record);

  Record mForeground{0, kInitialContentCategory, 0, 0, 0, 0, {}};
  std::list<Record> mHostRecords;
};
