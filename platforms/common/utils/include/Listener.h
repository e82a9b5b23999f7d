#pragma once

// Receives an event synchronously, on the sender's thread. `data` is the sender's and is valid
// during the call only. Hosts call this too, so the order of the slots is fixed.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void handleEvents(int eventId, void* data) = 0;
};
