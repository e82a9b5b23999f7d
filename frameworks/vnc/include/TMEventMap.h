#pragma once

#include <map>
#include <optional>

#include "Notifier.h"
#include "PlatformMutex.h"

// Says which of the phone's MirrorLink keys each key of the head unit stands for. At first, every
// native key stands for itself. Raises TM_EVENT_MAPPING_MSG with a TmEventMapping.
//
// Thread-safe but for its listeners. It calls no one with its mutex held.
class TMEventMap final : public Notifier {
 public:
  using KeyMap = std::map<unsigned, unsigned>;

  TMEventMap();

  // Only these keys are mapped, which bounds what a head unit can have stored here.
  static bool isMirrorLinkKey(unsigned key);
  static bool isNativekey(unsigned key);

  // 0 for a key that the phone does not have.
  unsigned getMappedKey(unsigned clientKey) REQUIRES(!mMutex);
  // Allowed when `serverKey` is native and of the same class. Returns what `clientKey` stands for
  // afterwards.
  unsigned updateKeyMap(unsigned clientKey, unsigned serverKey) REQUIRES(!mMutex);
  // Tells the head unit, once each, which of the device keys in this mask the phone does not have.
  void mapClientEvents(unsigned deviceKeys) REQUIRES(!mMutex);
  // Adds the mappings that the head unit has requested or used. Entries of `out` stay.
  void getMap(KeyMap& out) const REQUIRES(!mMutex);

 private:
  struct KeyRange {
    unsigned first;
    unsigned last;

    bool contains(unsigned key) const { return first <= key && key <= last; }
  };

  static const KeyRange* classOf(unsigned key);

  // Returns the mapping that stays in force when the request is refused.
  std::optional<unsigned> tryRemap(unsigned clientKey, unsigned serverKey) REQUIRES(!mMutex);
  // Returns false when the key has a mapping already.
  bool markUnusable(unsigned key) REQUIRES(!mMutex);
  void insertClientReqMapping(unsigned clientKey, unsigned mappedKey) REQUIRES(mMutex);

  static const KeyRange mNativeKeyList[];

  mutable PlatformMutex mMutex{lock_order::kEventMap};
  KeyMap mEvntMap GUARDED_BY(mMutex);
  KeyMap mEvntMapClientReq GUARDED_BY(mMutex);
};
