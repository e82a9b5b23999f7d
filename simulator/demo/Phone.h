#pragma once

#include "Host.h"
#include "Launcher.h"

namespace demo {

// The simulated phone with the launcher on its screen, and the host that serves it. For one thread.
class Phone {
 public:
  explicit Phone(const sim::Host::Options& options);

  // Acts on the taps and the change of night mode that have come in since the last call.
  void react();
  const Launcher& launcher() const { return mLauncher; }

  sim::Device device;
  sim::Host host;

 private:
  void show();

  Launcher mLauncher;
};

}  // namespace demo
