// The desktop's life, and what the common API service asks of it.

#include "TmServerDesktop.h"

#include "CommonAPIService.h"
#include "EventData.h"
#include "Logging.h"
#include "TMClientInputHandler.h"
#include "TMDeviceStatus.h"
#include "TMFbUpdateHandler.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr TmServerDisplayConfig kServerDisplayConfig{
    0x0008,      // scales down
    1,           // square pixels
    1,           //
    0x008F8181,  // the pixel formats on offer
};

constexpr TmEventConfig kServerEventConfig{
    "en",        // the keyboard's language
    "us",        //
    "en",        // the user interface's
    "us",        //
    0,           // the knob keys are the input interface's to say
    0xF7F7,      // every device key but 3 and 11
    0x03FF,      // every multimedia key
    0x0C09,      // twelve function keys, event mapping and the ITU keys
    0xFF010103,  // eight bits of pressure, two touches and a pointer with one button
};

// A knob-key mask has a byte for each knob, and in it a bit for each movement.
constexpr int kBitsPerKnob = 8;
constexpr int kKnobMaskBits = 32;

PixelFormat pixelFormatOf(const QelDisplayConfig& display) {
  return {display.ui8_bitsPerPixel, display.ui8_depth,    display.ui8_bigEndian,
          display.ui8_trueColour,   display.ui16_redMax,  display.ui16_greenMax,
          display.ui16_blueMax,     display.ui8_redShift, display.ui8_greenShift,
          display.ui8_blueShift};
}

void checkRegistration(int result, int evt) {
  if (result != QEL_SUCCESS) QEL_ERROR("TmServerDesktop: cannot listen to event %d", evt);
}

void listen(Notifier& source, int evt, Listener& listener) {
  checkRegistration(source.addEventListener(evt, &listener), evt);
}

}  // namespace

TmServerDesktop::TmServerDesktop(const QelVncSrvConfig& config, Listener& conn)
    : mConn(conn),
      mSrvConfigOreintation(config.fbOrientation),
      m_pDisplay(CountedRef<QelDisplayInterface>::take()),
      m_pEncoding(std::make_unique<TMEncoding>()),
      mServerDisplayConfig(kServerDisplayConfig),
      mServerEventConfig(kServerEventConfig) {
  QEL_TRACE();
  mTurnReportTimer.setExpiryCb(&mTurnReportOverdue);
  openDisplay();
  m_pEncoding->setEncMode(static_cast<TMEncoding::eEncMode>(config.encMode));
  createParts();
  announceEventConfig();
  mDesktopCb->setTmServerDesktop(this);
  QEL_INFO("constructor NATIVE_EVT_REGISTER_APPCNTXT_INFO_CB:this =  %x", logId(this));
  offerToHost();
  listenToDeviceStatus();
}

TmServerDesktop::~TmServerDesktop() {
  QEL_TRACE();
  {
    // Waits for a change of presentation mode under way; any later one finds the desktop ending.
    ScopedLock lock(mMutex);
    mLife = Life::kEnding;
  }
  // First, so that nothing that is still queued or under way undoes or trips over the rest.
  mDesktopCb->resetTmServerDesktop();
  m_pDeviceStatus->stopEvents();
  stopTurnReportTimer();
  m_pFbUpdateHandler->stop();
  turnPhoneBack();

  CommonAPIService& service = *CommonAPIService::getInstance();
  service.resetDisplayConfig();
  service.resetClientEventConfig();
  service.resetServerEventConfig();
  service.resetPixelFormat();
  service.resetNightMode();

  stopListening();
  mConn.handleEvents(NATIVE_EVT_REGISTER_APPCNTXT_INFO_CB, nullptr);

  m_pFbUpdateHandler->resetDisplayInterface();
  resetDisplay();
  m_pInputHandler.reset();
  m_pDeviceStatus.reset();
  m_pFbUpdateHandler.reset();
  m_pDisplay.reset();
}

void TmServerDesktop::openDisplay() {
  m_pDisplay->handleEvents(DEVICE_ORIENTATION_CHANGED, toEventData(mSrvConfigOreintation));
  QelDisplayConfig display{};
  if (m_pDisplay->getDisplayConfig(display) != QEL_SUCCESS) {
    QEL_ERROR("TmServerDesktop: getDisplayConfig failed");
  }
  mServerInit = {display.ui16_width, display.ui16_height, pixelFormatOf(display),
                 kDefaultDesktopName, sizeof kDefaultDesktopName - 1};
  listen(*m_pDisplay, DEVICE_ORIENTATION_CHANGED, *this);
  listen(*this, DEVICE_ORIENTATION_CHANGED, *m_pDisplay);
}

void TmServerDesktop::createParts() {
  const RectInfo dispRect{0, 0, mServerInit.ui16_width, mServerInit.ui16_height};
  m_pEncoding->setDispRect(dispRect);
  m_pEncoding->setClientPixelFormat(mServerInit.pixelFormat);
  m_pRotation = std::make_unique<TMFbRotation>(dispRect);
  m_pPixelConversion = std::make_unique<TMPixelConversion>(mServerInit.pixelFormat);
  m_pInputHandler = std::make_unique<TMClientInputHandler>(*m_pRotation, *m_pDisplay);
  m_pFbUpdateHandler = std::make_unique<TMFbUpdateHandler>(*m_pEncoding, *m_pRotation,
                                                           *m_pPixelConversion, *m_pDisplay);
  m_pDeviceStatus = std::make_unique<TMDeviceStatus>(mSrvConfigOreintation, mConn);

  listen(*m_pFbUpdateHandler, RFB_FRAME_BUFFER_UPDATE, mConn);
  checkRegistration(m_pInputHandler->addListener(TM_EVENT_MAPPING_MSG, &mConn),
                    TM_EVENT_MAPPING_MSG);
}

void TmServerDesktop::announceEventConfig() {
  const QelInputConfig input = m_pInputHandler->getInputConfig();
  int bitPosition = 0;
  for (const int lastKnob : {input.nShiftX, input.nShiftY, input.nShiftXY, input.nPushZ,
                             input.nPullZ, input.nRotateX, input.nRotateY, input.nRotateZ}) {
    mServerEventConfig.ui32_knobKeys |= fillKnobConfigInfo(bitPosition++, lastKnob);
  }
  QEL_INFO("TmServerDesktop: ui32_knobKeys 0x%x ", mServerEventConfig.ui32_knobKeys);
  CommonAPIService::getInstance()->setServerEventConfig(mServerEventConfig);
}

uint32_t TmServerDesktop::fillKnobConfigInfo(int bitPosition, int n) {
  uint32_t mask = 0;
  for (int knob = 0, bit = bitPosition; knob <= n && bit >= 0 && bit < kKnobMaskBits;
       ++knob, bit += kBitsPerKnob) {
    mask |= 1U << bit;
  }
  QEL_INFO(" fillKnobConfigInfo :bitPosition %d n %d 0x%x", bitPosition, n, mask);
  return mask;
}

void TmServerDesktop::offerToHost() {
  mConn.handleEvents(NATIVE_EVT_REGISTER_APPCNTXT_INFO_CB, static_cast<Listener*>(this));
}

void TmServerDesktop::listenToDeviceStatus() {
  listen(*m_pDeviceStatus, TM_DEVICE_STATUS_MSG, mConn);
  listen(*m_pDeviceStatus, DEVICE_LOCK_CHANGED, *this);
  listen(*m_pDeviceStatus, INSTALLING_CHANGED, *this);
  listen(*m_pDeviceStatus, DEVICE_ORIENTATION_CHANGED, *m_pDisplay);
  listen(*m_pDeviceStatus, DEVICE_PRESENTATION_CHANGED, *this);
  listen(*m_pDeviceStatus, DEVICE_TURN_REPORTED, *this);
  m_pDeviceStatus->setServerFBOrientationSwitch(false);
}

void TmServerDesktop::stopListening() {
  m_pFbUpdateHandler->removeEventListener(RFB_FRAME_BUFFER_UPDATE);
  m_pInputHandler->removeListener(TM_EVENT_MAPPING_MSG);
  m_pDeviceStatus->removeEventListener(TM_DEVICE_STATUS_MSG);
  m_pDeviceStatus->removeEventListener(DEVICE_LOCK_CHANGED);
  m_pDeviceStatus->removeEventListener(INSTALLING_CHANGED);
  m_pDisplay->removeEventListener(DEVICE_ORIENTATION_CHANGED);
}

void TmServerDesktop::setInitializedPixelFormat() const {
  CommonAPIService::getInstance()->setPixelFormat(mServerInit.pixelFormat);
}

bool TmServerDesktop::isTerminalModeEnabled() const {
  const bool enabled = m_pEncoding->isEncodingSupported(PSEUDO_ENC_TYPE_TM);
  QEL_INFO("isTerminalModeEnabled %d", enabled);
  return enabled;
}

void TmServerDesktop::resetDisplay() { m_pDisplay->resetDisplay(); }

bool TmServerDesktop::start() { return m_pFbUpdateHandler->start(); }

void TmServerDesktop::setContextFlagCommonAPI() {
  QEL_TRACE();
  m_pEncoding->setContextFlag();
}

void TmServerDesktop::numCtxtRect(unsigned count) {
  QEL_INFO("numCtxtRect %u", count);
  m_pEncoding->setNumberOfRectangles(count);
}

void TmServerDesktop::setHandleBlock(bool handleBlock) {
  QEL_INFO("setHandleBlock %d", handleBlock);
  mHandleBlock = handleBlock;
}

void TmServerDesktop::handleExtDevStatusRqst(int mic, int voice) {
  QEL_INFO("handleExtDevStatusRqst mic 0x%x voice 0x%x", mic, voice);
  m_pDeviceStatus->handleDeviceStatusRqstForSetMic(mic, voice);
}

void TmServerDesktop::handleExtEventMapRqst(std::map<unsigned, unsigned>& keyMap) {
  QEL_TRACE();
  m_pInputHandler->getKeyMap(keyMap);
}

void TmServerDesktop::getVkbSupport(QelVncServerVkbConfig& config) {
  QEL_TRACE();
  config = {};
  config.isVkbAvail = (mServerEventConfig.ui32_keyConfig & TM_KEY_CONFIG_VIRTUAL_KEYBOARD) != 0;
  config.isVkbTocuh = 1;
}

int TmServerDesktop::setDisplaySurface(void* surface) {
  QEL_TRACE();
  return m_pFbUpdateHandler->setDisplaySurface(surface);
}
