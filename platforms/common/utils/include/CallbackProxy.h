#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

#include "Callback.h"
#include "PlatformMutex.h"
#include "QelTypes.h"
#include "SmartPtr.h"

// What a proxy's messages carry, declared once in the proxy's bases: the message owns its record,
// and frees it once, after the delivery or when the message is dropped. Task::postMsg accepts only
// the pairs declared.

// Messages of `Event` carry a Record. The events that a proxy does not name carry none: their data,
// if any, is a value in the pointer.
template <int Event, class Record>
struct Carries {};

// Every message carries a Record or nothing, for a poster that passes on event numbers of another
// source. A proxy that says so names no other record.
template <class Record>
struct EveryEventCarries {};

namespace proxy_detail {

template <class Declaration>
struct Entry;

template <int Event, class Record>
struct Entry<Carries<Event, Record>> {
  template <int Evt>
  using RecordOf = std::conditional_t<Evt == Event, Record, void>;
  using Default = void;

  static void free(int evt, void* data) {
    if (evt == Event) std::default_delete<Record>()(static_cast<Record*>(data));
  }
};

template <class Record>
struct Entry<EveryEventCarries<Record>> {
  template <int Evt>
  using RecordOf = Record;
  using Default = Record;

  static void free(int /*evt*/, void* data) {
    std::default_delete<Record>()(static_cast<Record*>(data));
  }
};

template <class... Types>
struct FirstRecord {
  using type = void;
};

template <class Type, class... Types>
struct FirstRecord<Type, Types...> {
  using type = std::conditional_t<std::is_void_v<Type>, typename FirstRecord<Types...>::type, Type>;
};

template <int... Events>
constexpr bool distinct() {
  const int events[] = {Events..., 0};  // the 0 only keeps the array from being empty
  for (size_t i = 0; i < sizeof...(Events); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (events[i] == events[j]) return false;
    }
  }
  return true;
}

template <class... Declarations>
struct EventsOf {
  static constexpr bool kDistinct = true;
};

template <int... Events, class... Records>
struct EventsOf<Carries<Events, Records>...> {
  static constexpr bool kDistinct = distinct<Events...>();
};

}  // namespace proxy_detail

// A proxy's declaration of its messages, as a type that posting and freeing consult.
template <class... Declarations>
struct ProxyMessages {
  // The record that a message of Event carries, or void.
  template <int Event>
  using RecordOf = typename proxy_detail::FirstRecord<
      typename proxy_detail::Entry<Declarations>::template RecordOf<Event>...>::type;
  // The record of every message, or void.
  using EveryEventRecord = typename proxy_detail::FirstRecord<
      typename proxy_detail::Entry<Declarations>::Default...>::type;
  static constexpr bool kCarriesRecords = sizeof...(Declarations) > 0;

  static void free([[maybe_unused]] int evt, [[maybe_unused]] void* data) {
    (proxy_detail::Entry<Declarations>::free(evt, data), ...);
  }
};

// Stands in for an object as the target of task messages, so that a message may outlive the object.
//
// The proxy's deliveries() mutex is held for the whole of a delivery. Once detach() has returned,
// no delivery is in progress on another thread and none will start; the owner calls it before it
// dies. The mutex is recursive, so a delivery may destroy its own owner. The Declarations say which
// events carry which records.
template <class Owner, class... Declarations>
class CallbackProxy : public Callback {
 public:
  using Messages = ProxyMessages<Declarations...>;
  static_assert(std::is_void_v<typename Messages::EveryEventRecord> || sizeof...(Declarations) == 1,
                "a proxy whose every message carries a record names no other");
  static_assert(proxy_detail::EventsOf<Declarations...>::kDistinct, "an event is named twice");

  explicit CallbackProxy(LockRank rank = lock_order::kCallbackProxy) : mDeliveries(rank) {}

  // The delivered code may take the lock again, by design: an owner that destroys itself detaches.
  int cb(int evt, void* data) REQUIRES(!mDeliveries) final {
    {
      ScopedLock lock(mDeliveries);
      if (mOwner) deliver(*mOwner, evt, data);
    }
    Messages::free(evt, data);
    return QEL_SUCCESS;
  }

  // Before the first post. Takes no lock, so an owner may be built under locks that rank below a
  // proxy's.
  void attach(Owner* owner) NO_THREAD_SAFETY_ANALYSIS { mOwner = owner; }

  void detach() REQUIRES(!mDeliveries) {
    ScopedLock lock(mDeliveries);
    mOwner = nullptr;
  }

  // Holding it keeps deliveries out: meanwhile none runs on another thread.
  PlatformMutex& deliveries() RETURN_CAPABILITY(mDeliveries) { return mDeliveries; }

 private:
  virtual void deliver(Owner& owner, int evt, void* data) = 0;

  PlatformMutex mDeliveries;
  Owner* mOwner GUARDED_BY(mDeliveries) = nullptr;
};

// An owner's reference to a new proxy: a SmartPtr<Callback> that remembers the proxy's type, and
// with it what the proxy's messages carry.
template <class Proxy>
class ProxyPtr : public SmartPtr<Callback> {
 public:
  ProxyPtr() : SmartPtr(new Proxy) {}

  Proxy& operator*() const { return *static_cast<Proxy*>(get()); }
  Proxy* operator->() const { return &**this; }
};
