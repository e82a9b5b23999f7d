#pragma once

#include <map>
#include <memory>
#include <optional>

#include "PlatformMutex.h"
#include "TMEncodingImpl.h"
#include "TMPseudoEncCtxInfo.h"
#include "TmCtxInfo.h"

// Knows what one head unit has asked for, and assembles its FramebufferUpdate messages.
//
// Thread-safe, and no call waits for an update: an update works from its own copy of the settings.
// setContextInfo() and beginUpdate() call the common API service; all else takes a leaf lock only,
// so the service may call it with its mutex held.
class TMEncoding {
 public:
  enum eEncMode : int {
    ENC_MODE_STRICT = 0,   // the client's first pixel encoding
    ENC_MODE_PARTIAL = 1,  // SRLE for all but small rectangles
    ENC_MODE_NONE = 2,     // Raw
  };

  using Source = TMEncodingImpl::Source;

  // The settings of one update, as they stood at one moment.
  struct Update {
    bool isH264() const { return firstEnc == ENC_TYPE_H264; }
    // For a rectangle of `length` source bytes.
    int32_t encodingFor(const RectInfo& rect, size_t length) const;
    // The bytes in front of the source in a Raw or H.264 message.
    size_t headerBytes() const;

    bool desktopSize = false;  // the message is a DesktopSize rectangle and nothing else
    std::optional<TMPseudoEncCtxInfo> context;
    RectInfo dispRect{};
    PixelFormat format{};
    int32_t firstEnc = ENC_TYPE_RAW;
    eEncMode mode = ENC_MODE_NONE;
    bool srleListed = false;
  };

  TMEncoding();

  void setEncMode(eEncMode mode) REQUIRES(!mMutex);
  // Also the size that a DesktopSize rectangle carries, until setPseudoDesktopSize().
  void setDispRect(const RectInfo& rect) REQUIRES(!mMutex);
  // The update handler passes the format on to the pixel conversion, between two updates.
  void setClientPixelFormat(const PixelFormat& format) REQUIRES(!mMutex);

  // A SetEncodings message: reset, each entry in the client's order, finalize. The last returns the
  // pixel encoding now in force.
  void resetEncoding() REQUIRES(!mMutex);
  void setEncoding(int32_t enc) REQUIRES(!mMutex);
  int32_t finalizeEncoding() REQUIRES(!mMutex);

  int32_t getEncoding() const REQUIRES(!mMutex);
  // Whether the client has listed it at any time.
  bool isEncodingSupported(int32_t enc) const REQUIRES(!mMutex);
  // Whether an update can be anything but one Raw rectangle.
  bool isEncodingEnabled() const REQUIRES(!mMutex);

  // False when the client has not listed context information.
  bool setContextInfo(const TmCtxInfo& info) REQUIRES(!mContextMutex) REQUIRES(!mMutex);
  // Has the next update carry context information, if the client has listed that.
  void setContextFlag() REQUIRES(!mMutex);
  bool getContextFlag() const REQUIRES(!mMutex);
  void setNumberOfRectangles(uint32_t count) REQUIRES(!mMutex);

  // Makes the next update a DesktopSize rectangle. False when the client has not listed that.
  bool requestDesktopSize() REQUIRES(!mMutex);
  // Inverts the request. Where an update may take it meanwhile, use requestDesktopSize().
  void setPseudoDesktopFlag() REQUIRES(!mMutex);
  bool getPseudoDesktopFlag() const REQUIRES(!mMutex);
  void setPseudoDesktopSize(RectInfo size) REQUIRES(!mMutex);
  // Whether the last update was a DesktopSize rectangle.
  void setDesktopEncAdded(bool added) REQUIRES(!mMutex);
  bool getDesktopEncAdded() const REQUIRES(!mMutex);

  // Takes the pending DesktopSize request or else the pending context. An update that does not
  // reach the head unit gives them back with abandonUpdate().
  Update beginUpdate() REQUIRES(!mContextMutex, !mMutex);
  void abandonUpdate(const Update& update) REQUIRES(!mMutex);

  // Writes the whole message; false when it does not fit. A Raw or H.264 source may already lie
  // headerBytes() behind the start of `dst`, and is then framed in place.
  bool encode(const Update& update, const Source& src, ByteWriter& dst, const RectInfo& rect)
      REQUIRES(!mMutex);

 private:
  void createEncoder(int32_t enc) REQUIRES(mMutex);
  // Null when the client has not listed it. An encoder lives as long as this object.
  template <class Encoder = TMEncodingImpl>
  Encoder* findEncoder(int32_t enc) const REQUIRES(!mMutex);
  template <class Encoder = TMEncodingImpl>
  Encoder* findEncoderLocked(int32_t enc) const REQUIRES(mMutex);
  void setPseudoDesktopFlagLocked() REQUIRES(mMutex);
  void setPseudoDesktopSizeLocked(RectInfo size) REQUIRES(mMutex);
  bool encodeDesktopSize(ByteWriter& dst, const RectInfo& rect) REQUIRES(!mMutex);

  // Guards the context encoder's state, and is held around its calls to the service, so that an
  // update never pairs one application's context with another's list.
  PlatformMutex mContextMutex{lock_order::kEncodingContext};

  mutable PlatformMutex mMutex{lock_order::kEncodingSettings};
  std::map<int32_t, std::unique_ptr<TMEncodingImpl>> mEncoderMap GUARDED_BY(mMutex);
  int32_t mFirstEnc GUARDED_BY(mMutex) = ENC_TYPE_RAW;
  std::optional<int32_t> mNewFirstEnc GUARDED_BY(mMutex);
  uint32_t mNumCtxtRect GUARDED_BY(mMutex) = 0;  // for the log; an update counts its own copy
  eEncMode mEncMode GUARDED_BY(mMutex) = ENC_MODE_NONE;
  bool f_PseudoTM GUARDED_BY(mMutex) = false;
  bool f_ContextInfo GUARDED_BY(mMutex) = false;
  bool f_PseudoDesktop GUARDED_BY(mMutex) = false;
  bool f_DesktopEncAdded GUARDED_BY(mMutex) = false;
  PixelFormat mClientPxlFormat GUARDED_BY(mMutex){};
  RectInfo mDispRect GUARDED_BY(mMutex){};
};
