#pragma once

#include <cstddef>
#include <cstdint>

// The foreground application's context. The host fills it, so the layout is fixed.
struct TmCtxInfo {
  uint32_t appId;
  uint16_t trustLevelAppCategory;
  uint16_t trustLevelContentCategory;
  uint32_t appCategory;
  uint32_t contentCategory;
  uint32_t reserved;
  uint32_t orientation;  // 1: the application supports portrait only
};

static_assert(sizeof(TmCtxInfo) == 24 && offsetof(TmCtxInfo, appCategory) == 8 &&
              offsetof(TmCtxInfo, orientation) == 20);
