#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "Monitor.h"
#include "Picture.h"

class QelAndroidDisplayIntfImpl;

namespace sim {

// The simulated phone's screen. The library's display objects serve what is drawn here.
//
// The picture always has the size of the frame: the panel's, or the one that the library scaled it
// to, in the phone's orientation. Thread-safe.
class Screen {
 public:
  // Little-endian pixels, named from the highest bits down.
  enum class Format { kXrgb32, kXbgr32, kRgb16, kBgr16 };

  struct Settings {
    Size panel{1080, 1920};  // the short side, then the long side
    Format format = Format::kXrgb32;
    bool paced = true;  // 60 frames a second, or as fast as they are asked for
  };

  // What the library has done to its display objects.
  struct Activity {
    int displayObjects = 0;  // alive now
    int resets = 0;
    int framesServed = 0;
    int h264Polls = 0;
    int lastFillMode = 0;
    bool h264 = false;
    void* surface = nullptr;
  };

  using Painter = std::function<void(Picture&)>;

  static constexpr int kSurfaceAccepted = 1;

  static Screen& instance();

  // A 0xRRGGBB colour as a host draws it in a still image for a panel of `format`: the panel's own
  // pixel where it has 32 bits, else 8 bits for each channel in the panel's order.
  static uint32_t stillPixelOf(Format format, uint32_t colour);

  // Starts afresh, black and in portrait. Only while the library has no display object.
  void reset(const Settings& settings);
  Settings settings() const;
  void setPaced(bool paced);
  void setPortrait(bool portrait);

  // Changes the picture once. A later change of size stretches it.
  void draw(const Painter& painter);
  // Paints now, and afresh after every change of size.
  void setPainter(Painter painter);
  Picture picture();

  // Queues an H.264 frame; each is handed out once.
  void pushH264(std::vector<uint8_t> frame, int info);

  Monitor<Activity> activity;

 private:
  friend class ::QelAndroidDisplayIntfImpl;

  struct H264Frame {
    std::vector<uint8_t> bytes;
    int info;
  };

  Screen() { reset({}); }

  void scaleTo(Size size);
  int copyFrame(uint8_t* out);
  int takeH264(uint8_t* out, int& info);
  void waitForNextFrame() const;

  // With mMutex held.
  void fitPicture();
  void packFrame();

  mutable std::mutex mMutex;
  Settings mSettings;
  bool mPortrait = true;
  Size mScaled;  // the short side, then the long side
  Painter mPainter;
  Picture mPicture;             // lags behind the frame's size until fitPicture()
  std::vector<uint8_t> mFrame;  // mPicture in the panel's format
  bool mFrameIsStale = true;
  std::deque<H264Frame> mH264;
};

}  // namespace sim
