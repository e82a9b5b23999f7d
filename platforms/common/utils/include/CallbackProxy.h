#pragma once

#include "Callback.h"
#include "PlatformMutex.h"
#include "QelTypes.h"
#include "SmartPtr.h"

// Stands in for an object as the target of task messages, so that a message may outlive the object.
//
// The proxy's mutex is held for the whole of a delivery. Once detach() has returned, no delivery is
// in progress on another thread and none will start; the owner calls it before it dies. The mutex
// is recursive, so a delivery may destroy its own owner.
template <class Owner>
class CallbackProxy : public Callback, public PlatformMutex {
 public:
  explicit CallbackProxy(LockRank rank = lock_order::kCallbackProxy) : PlatformMutex(rank) {}
  int cb(int evt, void* data) final {
    {
      ScopedLock lock(*this);
      if (mOwner) deliver(*mOwner, evt, data);
    }
    dispose(evt, data);
    return QEL_SUCCESS;
  }

  // Before the first post. Takes no lock, so an owner may be built under locks that rank below a
  // proxy's.
  void attach(Owner* owner) NO_THREAD_SAFETY_ANALYSIS { mOwner = owner; }

  void detach() {
    ScopedLock lock(*this);
    mOwner = nullptr;
  }

 private:
  virtual void deliver(Owner& owner, int evt, void* data) = 0;

  // Frees what a message owns. Runs for every message, delivered or dropped.
  virtual void dispose(int /*evt*/, void* /*data*/) {}

  Owner* mOwner GUARDED_BY(this) = nullptr;
};

// An owner's reference to a new proxy: a SmartPtr<Callback> that remembers the proxy's type.
template <class Proxy>
class ProxyPtr : public SmartPtr<Callback> {
 public:
  ProxyPtr() : SmartPtr(new Proxy) {}

  Proxy& operator*() const { return *static_cast<Proxy*>(get()); }
  Proxy* operator->() const { return &**this; }
};
