#pragma once

#include "Callback.h"

// The controller's adapter towards UPnP. Discovery is the host's business, so every command is
// reported done at once.
class TMSUpnp final : public Callback {
 public:
  void init();
  void start();
  void stop();
  void deinit();

  int cb(int evt, void* data) override;
};
