#pragma once

#include <map>

#include "Listener.h"

// Maps each event id to at most one listener, which it does not own.
//
// Not thread-safe: an owner whose registrations change while another thread notifies brings its
// own lock. Every operation returns QEL_SUCCESS or QEL_FAILURE.
class Notifier {
 public:
  virtual ~Notifier() = default;

  // Fails when the id has a listener already, which then stays.
  int addEventListener(int eventId, Listener* listener);
  int removeEventListener(int eventId);

  // Calls the id's listener on this thread.
  int notifyListeners(int eventId, void* data);

 protected:
  // For an owner that looks up under its lock and calls without it. Null when there is none.
  Listener* findListener(int eventId) const;

 private:
  std::map<int, Listener*> mListeners;
};
