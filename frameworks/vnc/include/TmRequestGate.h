#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "RfbMessages.h"

// When the head unit's FramebufferUpdateRequests are served, and which of them a change of the
// phone's state serves again.
//
// A value of the desktop's, for the "VNCManager" task. It calls nothing but the probes that it is
// given, and the desktop carries out what it decides.
class TmRequestGate {
 public:
  // A head unit that wants context information gets no picture before the host has named the
  // foreground application.
  enum class Context : uint8_t {
    kAwaited,
    kHolding,  // a request waits for it
    kGiven,
  };
  // The lock and installing pictures are chosen at the first request served, and then follow the
  // phone's events, until it is unlocked with nothing being installed.
  enum class LockCheck : uint8_t { kPending, kDone };
  // No message lifts a framebuffer blocking: the head unit just asks for updates again, once after
  // "not visible" and twice after "not allowed".
  enum class Block : uint8_t {
    kNone,
    kNotVisible,
    kNotAllowed,
    kNotAllowedAskedOnce,
    kBoth,
  };

  struct State {
    Context context = Context::kAwaited;
    LockCheck lockCheck = LockCheck::kPending;
    Block block = Block::kNone;
    // Repeated when the source of the picture changes. None before the first request and while one
    // is held, so that no picture gets past the gate that way.
    std::optional<RfbFbUpdateReq> served;
  };

  // What becomes of a request.
  struct Verdict {
    bool held;  // the desktop offers itself to the host, whose context lets the request go
    uint32_t requestsSinceBlock;  // 0 when nothing was blocked
    bool unblocked;
  };

  TmRequestGate() = default;
  explicit TmRequestGate(State state) : mState(std::move(state)) {}
  const State& state() const { return mState; }

  // `contextWanted`: the head unit listed the context information pseudo-encoding. `checkPhone`
  // shows the phone's lock or installing picture and says whether the check must go on; it is
  // called only while the check is pending.
  Verdict request(const RfbFbUpdateReq& request, bool contextWanted,
                  const std::function<bool()>& checkPhone);
  // The host's context has been applied. True when that frees the held request, which the desktop
  // then makes again.
  bool contextApplied();
  // A blocking notification; `notAllowed` counts only where the host handles blocking.
  void blocked(bool notVisible, bool notAllowed);
  // The phone is unlocked. `installing` is asked only while the lock check is pending. Returns the
  // request to serve again.
  std::optional<RfbFbUpdateReq> unlocked(const std::function<bool()>& installing);
  // An installation has `ended`, or has reached the setup wizard. Returns the request to serve
  // again, in full.
  std::optional<RfbFbUpdateReq> installingChanged(bool ended);

 private:
  // Returns the requests counted since the block; 0 when there is none.
  uint32_t countRequestAfterBlock();

  State mState;
};
