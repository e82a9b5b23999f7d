#pragma once

#include <atomic>
#include <optional>

#include "Notifier.h"
#include "QelDisplayInterface.h"
#include "TMEncoding.h"
#include "TMFbBuffer.h"
#include "TMFbHistory.h"
#include "TMPixelConversion.h"

// The update handler's work on one frame: fetch, compare, crop, convert, encode and send.
//
// A whole Raw frame goes out from the buffer that the display wrote it to. Buffers are allocated by
// the first update that needs them, and reused. Not thread-safe.
class TMFbSender {
 public:
  struct Request {
    RectInfo rect;
    bool full;
  };

  enum class Outcome {
    kSent,
    kDropped,    // the request gets no answer
    kPollAgain,  // at once, since the display sets the pace
    kPollLater,  // after a frame's time
    kHeld,       // by the update handler, until it lets updates go again
  };

  // Messages go to the listener that `notifier` has for RFB_FRAME_BUFFER_UPDATE.
  TMFbSender(TMEncoding& encoding, TMPixelConversion& conversion,
             const QelDisplayInterface& display, Notifier& notifier);

  // The size that the head unit knows. Sending a DesktopSize rectangle renews it.
  const RectInfo& dispRect() const { return mDispRect; }
  void renewDispRect(const QelDisplayInterface* display);
  void releaseBuffers();
  size_t headerRoom() const { return mSendTempBuf2.headerRoom(); }

  // Asks the display once. Without one, the last frame stands in. `stillWanted` is read when the
  // frame is there, and may withhold an incremental update.
  Outcome update(QelDisplayInterface* display, const Request& request,
                 const std::atomic<bool>& stillWanted);

 private:
  // Describes what mSendTempBuf2 holds.
  struct Frame {
    enum { kNone, kLive, kStill, kH264 } kind = kNone;
    size_t length = 0;  // these two of H.264 only
    int info = -1;
  };

  // A rectangle's pixels or an H.264 frame. No pointer, since making room for headers may move
  // them.
  struct Pixels {
    uint8_t* data() const { return buffer->data() + offset; }

    TMFbBuffer* buffer;
    size_t offset;
    size_t length;
    int info = -1;
  };

  size_t bytesPerPixel() const { return mBitsPerPixel / 8; }

  // Both return an outcome when there is nothing to go on with.
  std::optional<Outcome> fetchPixels(QelDisplayInterface* display, Frame& frame);
  std::optional<Outcome> fetchH264(QelDisplayInterface* display, const Request& request,
                                   Frame& frame);
  bool acceptSize(const RectInfo& size);
  bool preparePixelBuffers();
  bool prepareOutputBuffer();
  bool prepareH264Buffer();
  void adoptFormat(const PixelFormat& format);

  Outcome sendDesktopSize(const QelDisplayInterface* display, const TMEncoding::Update& settings,
                          const RectInfo& rect);
  Outcome sendFrame(const Frame& frame, const TMEncoding::Update& settings, const Request& request);
  Outcome sendRfbFbUpdate(const TMEncoding::Update& settings, const RectInfo& rect);
  // Into mSendTempBuf1, at the place from which they can be sent or encoded without another buffer.
  std::optional<Pixels> convert(const Pixels& pixels, const TMEncoding::Update& settings,
                                const RectInfo& rect);
  Outcome sendPixels(const Pixels& pixels, const TMEncoding::Update& settings,
                     const RectInfo& rect);
  Outcome sendRfbH264Update(const Frame& frame, const TMEncoding::Update& settings,
                            const RectInfo& rect);
  // Builds the message in `output`, where the pixels may lie too.
  Outcome sendFrom(const Pixels& pixels, TMFbBuffer& output, const TMEncoding::Update& settings,
                   const RectInfo& rect);
  Outcome deliver(const TMEncoding::Update& settings, const TMEncoding::Source& source,
                  uint8_t* message, size_t capacity, const RectInfo& rect);

  TMEncoding& mEncoding;
  TMPixelConversion& mConversion;
  Notifier& mNotifier;
  const QelDisplayConfig mDispConfig;
  const uint8_t mBitsPerPixel;
  const size_t mPanelPixels;

  RectInfo mDispRect;
  PixelFormat mSentFormat{};
  bool mH264FrameLost = false;  // fetched but not sent, so the next must not refer to it
  TMFbHistory mHistory;
  TMFbBuffer mSendTempBuf1;  // what is converted or encoded; empty until something is
  TMFbBuffer mSendTempBuf2;  // a new frame, and then the rectangle cropped from it
};
