#pragma once

#include "Picture.h"

namespace demo {

// The simulated phone's one application: a row of tiles, of which a tap opens one.
struct Launcher {
  static constexpr int kNone = -1;
  static constexpr int kMusic = 1;

  // Where a tile lies on a screen of that size, and which tile, or kNone, lies at a point.
  static sim::Rect tileArea(int tile, sim::Size screen);
  static int tileAt(int x, int y, sim::Size screen);

  void paint(sim::Picture& picture) const;

  int opened = kNone;
  bool night = false;
};

}  // namespace demo
