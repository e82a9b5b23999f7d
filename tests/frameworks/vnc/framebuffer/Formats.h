#pragma once

#include <ostream>
#include <vector>

#include "CommonAPIService.h"
#include "PixelLayout.h"
#include "ServiceDesktop.h"
#include "TMEncoding.h"

inline PixelFormat formatOf(const sim::PixelLayout& layout) {
  return {layout.bitsPerPixel, layout.depth,     layout.bigEndian, 1,
          layout.red.max,      layout.green.max, layout.blue.max,  layout.red.shift,
          layout.green.shift,  layout.blue.shift};
}

inline std::ostream& operator<<(std::ostream& out, const RectInfo& rect) {
  return out << sim::Rect{rect.left(), rect.top(), rect.ui16_width, rect.ui16_height};
}

// What a SetEncodings message does.
inline int32_t listEncodings(TMEncoding& encoding, const std::vector<int32_t>& list) {
  encoding.resetEncoding();
  for (const int32_t number : list) encoding.setEncoding(number);
  return encoding.finalizeEncoding();
}

// Joins the common API service to a TMEncoding, as a desktop does.
class ContextHost final : public ServiceDesktop {
 public:
  explicit ContextHost(TMEncoding& encoding) : mEncoding(encoding) {
    service.setServerDesktopObj(this);
  }

  virtual ~ContextHost() {
    service.setServerDesktopObj(nullptr);
    CommonAPIService::releaseInstance();
  }

  // One batch, whose application ids count from 1.
  void setRecords(unsigned count) {
    for (unsigned id = 1; id <= count; ++id) {
      CommonAPIService::FbCntxtInfo_Tag record{1, 1, id, 0, 0, 0, {1, 1, 1, 1}};
      service.setFbCtxtInfo(record, count - id, false);
    }
  }

  CommonAPIService& service = *CommonAPIService::getInstance();

 private:
  void setContextFlagCommonAPI() override { mEncoding.setContextFlag(); }
  void numCtxtRect(unsigned count) override { mEncoding.setNumberOfRectangles(count); }
  void setHandleBlock(bool) override {}
  void handleExtDevStatusRqst(int, int) override {}
  void handleExtEventMapRqst(std::map<unsigned, unsigned>&) override {}
  void getVkbSupport(QelVncServerVkbConfig&) override {}
  int setDisplaySurface(void*) override { return 0; }

  TMEncoding& mEncoding;
};
