#include "Notifier.h"

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

int Notifier::addEventListener(int eventId, Listener* listener) {
  QEL_TRACE();
  if (!mListeners.emplace(eventId, listener).second) {
    QEL_ERROR("Notifier::AddEventListener: Evt already registered");
    return QEL_FAILURE;
  }
  return QEL_SUCCESS;
}

int Notifier::removeEventListener(int eventId) {
  QEL_TRACE();
  if (mListeners.empty()) return QEL_FAILURE;
  if (mListeners.erase(eventId) == 0) {
    QEL_ERROR("Notifier::RemoveEventListener: Evt not registered");
    return QEL_FAILURE;
  }
  return QEL_SUCCESS;
}

int Notifier::notifyListeners(int eventId, void* data) {
  QEL_TRACE();
  if (mListeners.empty()) return QEL_FAILURE;
  Listener* listener = findListener(eventId);
  if (!listener) {
    QEL_ERROR("Notifier::NotifyListeners: Evt %d not registered", eventId);
    return QEL_FAILURE;
  }
  listener->handleEvents(eventId, data);
  return QEL_SUCCESS;
}

Listener* Notifier::findListener(int eventId) const {
  const auto entry = mListeners.find(eventId);
  return entry == mListeners.end() ? nullptr : entry->second;
}
