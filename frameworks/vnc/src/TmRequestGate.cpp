#include "TmRequestGate.h"

namespace {

using Block = TmRequestGate::Block;

struct AfterRequest {
  Block block;
  uint32_t requestsSinceBlock;
};

// Indexed by Block.
constexpr AfterRequest kAfterRequest[] = {
    {Block::kNone, 0},
    {Block::kNone, 1},
    {Block::kNotAllowedAskedOnce, 1},
    {Block::kNone, 2},
    {Block::kNotAllowedAskedOnce, 1},
};

constexpr bool isNotVisible(Block block) {
  return block == Block::kNotVisible || block == Block::kBoth;
}

constexpr bool isNotAllowed(Block block) {
  return block != Block::kNone && block != Block::kNotVisible;
}

}  // namespace

TmRequestGate::Verdict TmRequestGate::request(const RfbFbUpdateReq& request, bool contextWanted,
                                              const std::function<bool()>& checkPhone) {
  const bool held = mState.context != Context::kGiven && contextWanted;
  if (held) {
    mState.context = Context::kHolding;
    mState.served.reset();
  } else {
    if (mState.context == Context::kHolding) mState.context = Context::kAwaited;
    if (mState.lockCheck == LockCheck::kPending && !checkPhone()) {
      mState.lockCheck = LockCheck::kDone;
    }
    mState.served = request;
  }
  const uint32_t counted = countRequestAfterBlock();
  return {held, counted, counted > 0 && mState.block == Block::kNone};
}

uint32_t TmRequestGate::countRequestAfterBlock() {
  const AfterRequest after = kAfterRequest[static_cast<size_t>(mState.block)];
  mState.block = after.block;
  return after.requestsSinceBlock;
}

bool TmRequestGate::contextApplied() {
  if (mState.context != Context::kHolding) return false;
  mState.context = Context::kGiven;
  return true;
}

// Each notification starts the count anew.
void TmRequestGate::blocked(bool notVisible, bool notAllowed) {
  if (!notVisible && !notAllowed) return;
  const bool visibleBlocked = notVisible || isNotVisible(mState.block);
  const bool allowedBlocked = notAllowed || isNotAllowed(mState.block);
  mState.block = visibleBlocked && allowedBlocked ? Block::kBoth
                 : visibleBlocked                 ? Block::kNotVisible
                                                  : Block::kNotAllowed;
}

std::optional<RfbFbUpdateReq> TmRequestGate::unlocked(const std::function<bool()>& installing) {
  if (mState.lockCheck == LockCheck::kDone || installing()) return std::nullopt;
  mState.lockCheck = LockCheck::kDone;
  return mState.served;
}

std::optional<RfbFbUpdateReq> TmRequestGate::installingChanged(bool ended) {
  if (ended) mState.lockCheck = LockCheck::kDone;
  if (!mState.served) return std::nullopt;
  RfbFbUpdateReq full = *mState.served;
  full.ui8_incremental = 0;
  return full;
}
