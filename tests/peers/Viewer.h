#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "PixelLayout.h"

struct _rfbClient;

// libvncclient, taught as much MirrorLink as it takes to be sent a picture. The handshake, the
// requests, the decoding and the input are its own. Throws sim::Failure.
class Viewer {
 public:
  // Connects, and returns once the phone has been told the size of the display.
  Viewer(uint16_t port, const std::string& address, sim::Size display,
         const sim::PixelLayout& layout);
  ~Viewer();

  // Follows the phone's updates until the picture is the expected one.
  void awaitPicture(const sim::Picture& expected);

  void sendKey(uint32_t symbol, bool down);
  void sendPointer(int x, int y, int buttons);
  // Blocks the picture for its layout, as a head unit that wants the other one does.
  void askForTheOtherLayout();

  // Each size that the picture has had.
  const std::vector<sim::Size>& sizes() const { return mSizes; }
  // From the last context information.
  uint32_t appId() const { return mAppId; }
  // The picture after each update that brought pixels.
  const std::vector<sim::Picture>& pictures() const { return mPictures; }

 private:
  struct Callbacks;

  void serveUntil(const char* what, const std::function<bool()>& holds);
  sim::Picture picture() const;

  const sim::Size mDisplay;
  const sim::PixelLayout mLayout;
  sim::Bytes mFrame;
  std::vector<sim::Size> mSizes;
  std::vector<sim::Picture> mPictures;
  bool mPixelsCame = false;
  uint32_t mAppId = 0;
  bool mConfigured = false;
  std::unique_ptr<_rfbClient, void (*)(_rfbClient*)> mClient;
};
