#include "TMEventMap.h"

#include <algorithm>

#include "CommonAPIService.h"
#include "Logging.h"
#include "TmExtMessages.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr unsigned kNoKey = 0;
constexpr unsigned kFirstDeviceKey = 0x30000200;
// The top bit of a device-key mask names no key.
constexpr unsigned kDeviceKeyBits = 31;

}  // namespace

constexpr TMEventMap::KeyRange TMEventMap::mNativeKeyList[] = {
    {0x30000000, 0x30000008}, {0x3000000A, 0x3000000F},                            // knob
    {0x30000100, 0x3000010B},                                                      // ITU
    {0x30000200, 0x30000202}, {0x30000204, 0x3000020A}, {0x3000020C, 0x3000020F},  // device
    {0x30000300, 0x30000309}, {0x30000310, 0x30000311},                            // function
    {0x30000400, 0x30000409},                                                      // multimedia
};

TMEventMap::TMEventMap() {
  for (const KeyRange& range : mNativeKeyList) {
    for (unsigned key = range.first; key <= range.last; ++key) mEvntMap.emplace(key, key);
  }
}

const TMEventMap::KeyRange* TMEventMap::classOf(unsigned key) {
  static constexpr KeyRange kClasses[] = {
      {0x30000000, 0x3000000F},  // knob
      {0x30000100, 0x3000010B},  // ITU
      {0x30000200, 0x3000020F},  // device
      {0x30000300, 0x300003FF},  // function
      {0x30000400, 0x30000409},  // multimedia
  };
  for (const KeyRange& keyClass : kClasses) {
    if (keyClass.contains(key)) return &keyClass;
  }
  return nullptr;
}

bool TMEventMap::isMirrorLinkKey(unsigned key) { return classOf(key) != nullptr; }

bool TMEventMap::isNativekey(unsigned key) {
  return std::any_of(std::begin(mNativeKeyList), std::end(mNativeKeyList),
                     [key](const KeyRange& range) { return range.contains(key); });
}

unsigned TMEventMap::getMappedKey(unsigned clientKey) {
  QEL_TRACE();
  ScopedLock lock(mMutex);
  const auto entry = mEvntMap.find(clientKey);
  if (entry == mEvntMap.end()) {
    QEL_ERROR("TMEventMap::getMappedKey: Client Event not mapped");
    return kNoKey;
  }
  QEL_INFO("TMEventMap::getEventMapped mapping exists");
  insertClientReqMapping(clientKey, entry->second);
  return entry->second;
}

unsigned TMEventMap::updateKeyMap(unsigned clientKey, unsigned serverKey) {
  QEL_TRACE();
  if (const std::optional<unsigned> unchanged = tryRemap(clientKey, serverKey)) return *unchanged;
  CommonAPIService::getInstance()->setEventMapping({serverKey, clientKey});
  return serverKey;
}

std::optional<unsigned> TMEventMap::tryRemap(unsigned clientKey, unsigned serverKey) {
  const bool allowed = isNativekey(serverKey) && classOf(clientKey) == classOf(serverKey);
  ScopedLock lock(mMutex);
  if (const auto entry = mEvntMap.find(clientKey); entry != mEvntMap.end()) {
    QEL_INFO("TMEventMap:updateKeyMap:: mapping exists ");
    if (!allowed) return entry->second;
    QEL_INFO("TMEventMap:updateKeyMap:: mapping to be updated");
  } else {
    QEL_INFO("TMEventMap::updateKeyMap:Client Event not mapped");
    if (!allowed) return kNoKey;
    QEL_INFO("TMEventMap::updateKeyMap::Client Event not mapped to be inserted in map now");
  }
  mEvntMap[clientKey] = serverKey;
  insertClientReqMapping(clientKey, serverKey);
  return std::nullopt;
}

void TMEventMap::mapClientEvents(unsigned deviceKeys) {
  QEL_TRACE();
  for (unsigned bit = 0; bit < kDeviceKeyBits; ++bit) {
    TmEventMapping mapping{kFirstDeviceKey + bit, kNoKey};
    if ((deviceKeys >> bit & 1) == 0 || !markUnusable(mapping.ui32_clientKey)) continue;
    if (notifyListeners(TM_EVENT_MAPPING_MSG, &mapping) != QEL_SUCCESS) {
      QEL_ERROR(
          "TMEventMap:mapClientEvents:: cannot notify listeners of event TM_EVENT_MAPPING_MSG ");
    }
  }
}

bool TMEventMap::markUnusable(unsigned key) {
  ScopedLock lock(mMutex);
  if (!mEvntMap.emplace(key, kNoKey).second) {
    QEL_INFO("TMEventMap::mapClientEvents mapping exists");
    return false;
  }
  QEL_DEBUG("TMEventMap:mapClientEvents:: mapping extra client event to invalid key");
  return true;
}

void TMEventMap::insertClientReqMapping(unsigned clientKey, unsigned mappedKey) {
  if (mEvntMapClientReq.insert_or_assign(clientKey, mappedKey).second) {
    QEL_INFO("TMEventMap::Client requested the mapping for %d first time", clientKey);
  } else {
    QEL_INFO(
        "TMEventMap::Client requested the mapping for %d which is already in mEvntMapClientReq",
        clientKey);
  }
}

void TMEventMap::getMap(KeyMap& out) const {
  QEL_INFO("TMEventMap: updating eventmap for CommonAPI");
  ScopedLock lock(mMutex);
  out.insert(mEvntMapClientReq.begin(), mEvntMapClientReq.end());
}
