#pragma once

#include "Callback.h"

// The host's one-shot timer. It stays the host's until an init takes it, and is the library's from
// that init on: deleted at deinit, or when that init fails. Replacing it, withdrawing it with null,
// or releasing the library before an init takes it deletes nothing. Handing in one that the library
// holds is refused with an error line, and changes nothing.
//
// Its destructor ends a pending expiry. The order of the slots is fixed.
class IJQelSingleTimer {
 public:
  static constexpr int kArm = 1;
  static constexpr int kCancel = 2;

  virtual ~IJQelSingleTimer() = default;

  // The host's own; the library never calls them.
  virtual void hostSlot2() {}
  virtual void hostSlot3() {}

  // kArm: call the registered callback once, after `milliseconds`. kCancel, which precedes every
  // arming: forget the arming. An expiry reported after kCancel has returned counts for the next
  // arming, so the cancel should wait for a report in progress; that report never waits for it.
  // Returns -1 on failure.
  virtual int nativeTimerEvent(int op, int milliseconds, int code) = 0;

  // The callback may be called on any thread, with any arguments.
  virtual void registerTimerCallback(Callback* callback) = 0;
};
