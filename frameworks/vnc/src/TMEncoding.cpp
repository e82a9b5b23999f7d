#include "TMEncoding.h"

#include <algorithm>
#include <utility>

#include "Logging.h"
#include "RfbMessages.h"
#include "TMEncH264.h"
#include "TMEncRaw.h"
#include "TMEncSRLE.h"
#include "TMPseudoEncDesktop.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr size_t kMessageHeaderBytes = 4;
constexpr size_t kMinBytesWorthSrle = 257;

template <class Encoder>
std::unique_ptr<TMEncodingImpl> create() {
  return std::make_unique<Encoder>();
}

struct OfferedEncoding {
  int32_t number;
  const char* name;
  bool carriesPixels;
  std::unique_ptr<TMEncodingImpl> (*createEncoder)();  // null when it has no rectangle
};

constexpr OfferedEncoding mSrvEncList[] = {
    {ENC_TYPE_RAW, "ENC_TYPE_RAW", true, create<TMEncRaw>},
    {ENC_TYPE_SCALED_RLE, "ENC_TYPE_SCALED_RLE", true, create<TMEncSRLE>},
    {ENC_TYPE_H264, "ENC_TYPE_H264", true, create<TMEncH264>},
    {PSEUDO_ENC_TYPE_TM, "PSEUDO_ENC_TYPE_TM", false, nullptr},
    {PSEUDO_ENC_TYPE_CTX_INFO, "PSEUDO_ENC_TYPE_CTX_INFO", false, create<TMPseudoEncCtxInfo>},
    {PSEUDO_ENC_TYPE_DESKTOPSIZE, "PSEUDO_ENC_TYPE_DESKTOPSIZE", false, create<TMPseudoEncDesktop>},
};

const OfferedEncoding* findOffered(int32_t enc) {
  const auto* found = std::find_if(std::begin(mSrvEncList), std::end(mSrvEncList),
                                   [enc](const auto& offered) { return offered.number == enc; });
  return found != std::end(mSrvEncList) ? found : nullptr;
}

void writeMessageHeader(ByteWriter& dst, size_t rectangles) {
  dst.u8(RFB_FRAME_BUFFER_UPDATE);
  dst.zeros(1);
  dst.u16(static_cast<uint16_t>(rectangles));
}

}  // namespace

int32_t TMEncoding::Update::encodingFor(const RectInfo& rect, size_t length) const {
  if (isH264()) return ENC_TYPE_H264;
  const bool wantsSrle = mode == ENC_MODE_PARTIAL
                             ? srleListed && length >= kMinBytesWorthSrle
                             : mode == ENC_MODE_STRICT && firstEnc == ENC_TYPE_SCALED_RLE;
  // Where the display's pixels cannot be converted, they are not of the client's size.
  const bool inClientFormat = length == rect.area() * (format.ui8_bitsPerPixel / 8);
  return wantsSrle && inClientFormat && TMEncSRLE::canCarry(format) ? ENC_TYPE_SCALED_RLE
                                                                    : ENC_TYPE_RAW;
}

size_t TMEncoding::Update::headerBytes() const {
  const size_t contextBytes = context ? context->rectCount() * TMPseudoEncCtxInfo::kRectBytes : 0;
  return kMessageHeaderBytes + contextBytes +
         (isH264() ? TMEncH264::kHeaderBytes : TMEncodingImpl::kRectHeaderBytes);
}

template <class Encoder>
Encoder* TMEncoding::findEncoder(int32_t enc) const {
  ScopedLock lock(mMutex);
  return findEncoderLocked<Encoder>(enc);
}

template <class Encoder>
Encoder* TMEncoding::findEncoderLocked(int32_t enc) const {
  const auto found = mEncoderMap.find(enc);
  return found != mEncoderMap.end() ? static_cast<Encoder*>(found->second.get()) : nullptr;
}

TMEncoding::TMEncoding() {
  ScopedLock lock(mMutex);
  createEncoder(ENC_TYPE_RAW);
}

void TMEncoding::createEncoder(int32_t enc) {
  const OfferedEncoding* offered = findOffered(enc);
  if (!offered) {
    QEL_ERROR("unhandled Enc Mode: %d", enc);
    QEL_ERROR("TMEncoding::cannot create the encoder %d", enc);
    return;
  }
  QEL_DEBUG("%s", offered->name);
  if (offered->createEncoder) mEncoderMap[enc] = offered->createEncoder();
  if (enc == PSEUDO_ENC_TYPE_TM) f_PseudoTM = true;
  if (enc == PSEUDO_ENC_TYPE_DESKTOPSIZE) setPseudoDesktopSizeLocked(mDispRect);
}

void TMEncoding::setEncMode(eEncMode mode) {
  QEL_INFO("EncMode set: %d", mode);
  ScopedLock lock(mMutex);
  mEncMode = mode;
}

void TMEncoding::setDispRect(const RectInfo& rect) {
  ScopedLock lock(mMutex);
  mDispRect = rect;
  if (findEncoderLocked(PSEUDO_ENC_TYPE_DESKTOPSIZE)) setPseudoDesktopSizeLocked(rect);
}

void TMEncoding::setClientPixelFormat(const PixelFormat& format) {
  ScopedLock lock(mMutex);
  mClientPxlFormat = format;
}

void TMEncoding::resetEncoding() {
  ScopedLock lock(mMutex);
  mNewFirstEnc.reset();
}

void TMEncoding::setEncoding(int32_t enc) {
  const OfferedEncoding* offered = findOffered(enc);
  if (!offered) return;
  ScopedLock lock(mMutex);
  if (!findEncoderLocked(enc)) createEncoder(enc);
  if (mNewFirstEnc) return;
  if (offered->carriesPixels) {
    mNewFirstEnc = enc;
  } else {
    QEL_ERROR("unhandled Enc Mode: %d", enc);
  }
}

int32_t TMEncoding::finalizeEncoding() {
  ScopedLock lock(mMutex);
  mFirstEnc = mNewFirstEnc.value_or(mFirstEnc);
  QEL_DEBUG("finalizeEncoding 32_firstEnc = %d", mFirstEnc);
  return mFirstEnc;
}

int32_t TMEncoding::getEncoding() const {
  ScopedLock lock(mMutex);
  QEL_INFO("getEncoding %d", mFirstEnc);
  return mFirstEnc;
}

bool TMEncoding::isEncodingSupported(int32_t enc) const {
  ScopedLock lock(mMutex);
  if (enc == PSEUDO_ENC_TYPE_TM) return f_PseudoTM;
  const bool supported = findEncoderLocked(enc) != nullptr;
  QEL_INFO("isEncodingSupported %d", supported);
  return supported;
}

bool TMEncoding::isEncodingEnabled() const {
  ScopedLock lock(mMutex);
  return mEncMode == ENC_MODE_PARTIAL || mFirstEnc == ENC_TYPE_H264 ||
         (mEncMode == ENC_MODE_STRICT && mFirstEnc != ENC_TYPE_RAW) ||
         findEncoderLocked(PSEUDO_ENC_TYPE_CTX_INFO) ||
         findEncoderLocked(PSEUDO_ENC_TYPE_DESKTOPSIZE);
}

bool TMEncoding::setContextInfo(const TmCtxInfo& info) {
  auto* encoder = findEncoder<TMPseudoEncCtxInfo>(PSEUDO_ENC_TYPE_CTX_INFO);
  if (!encoder) return false;
  ScopedLock lock(mContextMutex);
  if (encoder->setCntxtInfo(info) == QEL_SUCCESS) setContextFlag();
  return true;
}

void TMEncoding::setContextFlag() {
  ScopedLock lock(mMutex);
  if (findEncoderLocked(PSEUDO_ENC_TYPE_CTX_INFO)) f_ContextInfo = true;
  QEL_INFO("setContextFlag value %d", f_ContextInfo);
}

bool TMEncoding::getContextFlag() const {
  ScopedLock lock(mMutex);
  return f_ContextInfo;
}

void TMEncoding::setNumberOfRectangles(uint32_t count) {
  ScopedLock lock(mMutex);
  mNumCtxtRect = count;
  QEL_INFO("setNumberOfRectangles %u", mNumCtxtRect);
}

bool TMEncoding::requestDesktopSize() {
  ScopedLock lock(mMutex);
  if (!f_PseudoDesktop) setPseudoDesktopFlagLocked();
  return f_PseudoDesktop;
}

void TMEncoding::setPseudoDesktopFlag() {
  ScopedLock lock(mMutex);
  setPseudoDesktopFlagLocked();
}

void TMEncoding::setPseudoDesktopFlagLocked() {
  if (!findEncoderLocked(PSEUDO_ENC_TYPE_DESKTOPSIZE)) {
    QEL_ERROR("setPseudoDesktopFlag::PSEUDO_ENC is not supported by the client");
    return;
  }
  f_PseudoDesktop = !f_PseudoDesktop;
  QEL_INFO(" the  value of f_PseudoDesktop is %d ", f_PseudoDesktop);
}

bool TMEncoding::getPseudoDesktopFlag() const {
  ScopedLock lock(mMutex);
  return f_PseudoDesktop;
}

void TMEncoding::setPseudoDesktopSize(RectInfo size) {
  ScopedLock lock(mMutex);
  setPseudoDesktopSizeLocked(size);
}

void TMEncoding::setPseudoDesktopSizeLocked(RectInfo size) {
  if (auto* encoder = findEncoderLocked<TMPseudoEncDesktop>(PSEUDO_ENC_TYPE_DESKTOPSIZE)) {
    encoder->setRectInfo(size);
  } else {
    QEL_ERROR("setPseudoDesktopSize::PSEUDO_ENC is not supported by the client");
  }
}

void TMEncoding::setDesktopEncAdded(bool added) {
  ScopedLock lock(mMutex);
  QEL_INFO("setDesktopEncAdded from %d to %d", f_DesktopEncAdded, added);
  f_DesktopEncAdded = added;
}

bool TMEncoding::getDesktopEncAdded() const {
  ScopedLock lock(mMutex);
  return f_DesktopEncAdded;
}

TMEncoding::Update TMEncoding::beginUpdate() {
  Update update;
  bool withContext = false;
  {
    ScopedLock lock(mMutex);
    update.desktopSize = std::exchange(f_PseudoDesktop, false);
    withContext = !update.desktopSize && std::exchange(f_ContextInfo, false);
    update.dispRect = mDispRect;
    update.format = mClientPxlFormat;
    update.firstEnc = mFirstEnc;
    update.mode = mEncMode;
    update.srleListed = findEncoderLocked(ENC_TYPE_SCALED_RLE) != nullptr;
  }
  if (withContext) {
    ScopedLock lock(mContextMutex);
    update.context = findEncoder<TMPseudoEncCtxInfo>(PSEUDO_ENC_TYPE_CTX_INFO)->snapshot();
  }
  return update;
}

void TMEncoding::abandonUpdate(const Update& update) {
  if (update.desktopSize) requestDesktopSize();
  if (update.context) setContextFlag();
}

bool TMEncoding::encode(const Update& update, const Source& src, ByteWriter& dst,
                        const RectInfo& rect) {
  if (update.desktopSize) return encodeDesktopSize(dst, rect);

  writeMessageHeader(dst, 1 + (update.context ? update.context->rectCount() : 0));
  if (update.context) {
    update.context->encode({}, dst, update.dispRect, update.format);
    QEL_INFO("Buffer Length after context Info: %d", static_cast<int>(dst.size()));
  }
  const int32_t enc = update.encodingFor(rect, src.length);
  if (enc == ENC_TYPE_SCALED_RLE) {
    QEL_INFO("Send buff len: %d", static_cast<int>(src.length));
    QEL_INFO("Performing SRLE Encoding");
  }
  return findEncoder(enc)->encode(src, dst, rect, update.format);
}

bool TMEncoding::encodeDesktopSize(ByteWriter& dst, const RectInfo& rect) {
  ScopedLock lock(mMutex);
  f_DesktopEncAdded = true;
  writeMessageHeader(dst, 1);
  return findEncoderLocked(PSEUDO_ENC_TYPE_DESKTOPSIZE)->encode({}, dst, rect, {});
}
