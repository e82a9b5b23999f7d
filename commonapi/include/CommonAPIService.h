#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "Callback.h"
#include "PixelFormat.h"
#include "QelTypes.h"

class ServiceDesktop;
struct TmEventConfig;

// Events to the host's service callback, each with its data. A record is the service's own and is
// valid during the call; a value stands in the data pointer itself.
enum eCommonApiEvents : int {
  COMMON_API_EVT_DISPLAY_CONFIG = 1,         // DisplayConfig_Tag*, or null when reset
  COMMON_API_EVT_PIXEL_FORMAT = 2,           // PixelFormat*
  COMMON_API_EVT_SCALING_CONFIG = 3,         // ScalingConfig_Tag*, or null when reset
  COMMON_API_EVT_CLIENT_EVENT_CONFIG = 5,    // EventConfig_Tag*, or null when reset
  COMMON_API_EVT_EVENT_MAPPING = 6,          // EventMapping_Tag*
  COMMON_API_EVT_FB_BLOCKING = 8,            // FbBlockInfo_Tag*
  COMMON_API_EVT_AUDIO_BLOCKING = 10,        // AudioBlockInfo_Tag*
  COMMON_API_EVT_DRIVE_MODE = 11,            // the QEL_FLAG
  COMMON_API_EVT_NIGHT_MODE = 12,            // the QEL_FLAG
  COMMON_API_EVT_MIC_MODE = 13,              // MicMode_Tag*
  COMMON_API_EVT_REMOTE_DISPLAY = 14,        // the QEL_FLAG
  COMMON_API_EVT_DISPLAY_BUFFER_QUEUE = 16,  // the handle
  COMMON_API_EVT_ML_VERSION = 17,            // VersionInfo_Tag*
  COMMON_API_EVT_PREPARE_VOICE_ENGINE = 18,  // null; the callback's result is used
};

// Where the host meets the VNC server and the audio streaming: the process-wide store of what has
// been negotiated with the head unit and of what the phone is showing and playing.
//
// Thread-safe, under one recursive mutex. The host's callback runs on the thread that made the
// change, with that mutex held: it may call any operation but releaseInstance(), and must not wait
// for another thread that uses the service.
class CommonAPIService {
 public:
  struct DisplayConfig_Tag {
    uint32_t sHoriRes;  // the HEIGHT of the phone's scaled frame
    uint32_t sVertRes;  // its WIDTH
    uint32_t horiRes;   // the head unit's display, in pixels
    uint32_t vertRes;
    uint32_t width;  // and in millimetres
    uint32_t height;
    uint32_t distance;
    uint32_t algo;
  };

  // Means something to the host only.
  struct ScalingConfig_Tag {
    int32_t horiRes;
    int32_t algo;
    int32_t algoParam;
  };

  struct EventConfig_Tag {
    // Two letters and a NUL each.
    char i8_kbLangCode[3];
    char i8_kbCountryCode[3];
    char i8_UILangCode[3];
    char i8_UICountryCode[3];
    uint32_t Knob;
    uint32_t DeviceKey;
    uint32_t MMKey;
    uint32_t FKey;
    uint32_t ITUKey;
    uint32_t Touch;  // simultaneous touches: less one as announced, in full once negotiated
    uint32_t PressureMask;
  };

  struct EventMapping_Tag {
    uint32_t serverKey;
    uint32_t clientKey;
  };

  struct VersionInfo_Tag {
    uint32_t major;
    uint32_t minor;
  };

  struct MicMode_Tag {
    QEL_FLAG micEnabled;
    QEL_FLAG voiceEnabled;
  };

  // Its fields are read in two ways, as the records that hold one say.
  struct Rect_Tag {
    int32_t Bottom;
    int32_t left;
    int32_t right;
    int32_t Top;
  };

  struct FbCntxtInfo_Tag {
    uint32_t appCategory;
    uint32_t contentCategory;
    uint32_t appId;
    uint32_t trustLevelAppCategory;
    uint32_t trustLevelContentCategory;
    uint32_t contentRules;
    Rect_Tag rect;  // left = x, Top = y, right = width, Bottom = height
  };

  struct AudioCntxtInfo_Tag {
    uint32_t category;
    uint32_t appId;
  };

  // In an unblocking, all but the result is -1.
  struct FbBlockInfo_Tag {
    uint32_t result;  // 0; the host may write its answer here
    int32_t reason;
    int32_t appId;
    Rect_Tag rect;  // left = x, Bottom = y, right = x + width, Top = y + height
  };

  struct AudioBlockInfo_Tag {
    int32_t reason;  // 0 in an unblocking
    int32_t appId;
    uint32_t result;  // the answer that the host last wrote here
  };

  // One instance, not counted. The host creates it before any other thread can use it, and releases
  // it after they are gone.
  QEL_EXPORT static CommonAPIService* createInstance();
  // Creates it when there is none.
  QEL_EXPORT static CommonAPIService* getInstance();
  QEL_EXPORT static void releaseInstance();

  // The callback stays the host's, and must outlive the instance or its replacement. Null is
  // ignored.
  QEL_EXPORT void registerCb(Callback* cb);

  // All zero while not set.
  QEL_EXPORT DisplayConfig_Tag getDisplayConfig();
  QEL_EXPORT QEL_FLAG isSetDisplayConfig();
  // Only the size, the depth and the maxima; the rest is 0.
  QEL_EXPORT PixelFormat getClientPixelFormat();

  QEL_EXPORT void setServerScalingConfig(int horiRes, int algo, int algoParam);
  // All zero while not set.
  QEL_EXPORT ScalingConfig_Tag getServerScalingConfig();
  QEL_EXPORT QEL_FLAG isSetServerScalingConfig();
  QEL_EXPORT void resetServerScalingConfig();

  // The head unit's, the server's and what they have in common. Each as last stored, set or not.
  QEL_EXPORT EventConfig_Tag getClientEventConfig();
  QEL_EXPORT QEL_FLAG isSetClientEventConfig();
  QEL_EXPORT EventConfig_Tag getServerEventConfig();
  QEL_EXPORT QEL_FLAG isSetServerEventConfig();
  QEL_EXPORT EventConfig_Tag getEventConfig();
  QEL_EXPORT QEL_FLAG isSetEventConfig();

  // The mappings that the head unit asked for, each as "client=server;" in signed decimal.
  QEL_EXPORT std::string getEventMapping();
  // 4 when the head unit takes key event lists, else 0.
  QEL_EXPORT uint32_t getKeyEventListSupport();
  // One byte each, from the lowest: available, by touch, by knob, while driving.
  QEL_EXPORT uint32_t getVkbSupport();

  QEL_EXPORT QEL_FLAG getNightMode();
  QEL_EXPORT QEL_FLAG getDriveMode();
  QEL_EXPORT QEL_FLAG getMicStatus();
  QEL_EXPORT QEL_FLAG getEstbRemoteDisplayConn();

  // Asks the head unit to switch its microphone and voice input on (1) or off. Returns 1, or 0
  // when none is connected.
  QEL_EXPORT int enableMicOnClient(unsigned mic, unsigned voice);
  // Returns the display object's answer, or 0 when there is no connection.
  QEL_EXPORT int setDisplaySurface(void* surface);

  // Takes one rectangle of a batch, whose `itemsRemaining` counts down to 0, and returns 1. Returns
  // 0 for a last record without a connection, and for a record with neither categories nor an
  // origin, which withdraws the context information.
  QEL_EXPORT int setFbCtxtInfo(FbCntxtInfo_Tag& info, unsigned itemsRemaining, bool handleBlock);
  // Empties the framebuffer context list, which is then still sent if `fb` is set. Unless `audio`
  // is set, also drops the application's first audio record. Returns 1.
  QEL_EXPORT int resetCtxtInfo(QEL_FLAG fb, QEL_FLAG audio, unsigned appId);

  // Replaces the application's audio records: by none without `content`, else by its categories,
  // or by the default one when they are all 0. Returns 1.
  QEL_EXPORT int setAudioCtxtInfo(QEL_FLAG content, int* categories, unsigned appId, int count,
                                  int defaultCategory);
  // Drops the application's audio records. Returns 1.
  QEL_EXPORT int reSetAudioContextInformation(int appId);
  QEL_EXPORT void setSilentPacketStatus(QEL_FLAG playing);

  // These change nothing, and answer 0.
  QEL_EXPORT int getOrientationSwitchSupport(int orientation);
  QEL_EXPORT int switchFbOrientation(int orientation);
  QEL_EXPORT int setFbOrientationSupported(int orientation);
  QEL_EXPORT int setKeyEventList(int* keys);
  QEL_EXPORT void notifyToTMMediaSession();

  // The library's own, and not exported. First, for the VNC server.

  // Once this has returned, no call into the previous desktop is in progress on another thread.
  void setServerDesktopObj(ServiceDesktop* desktop);
  void setEstbRemoteDisplayConn(QEL_FLAG established);
  void setMLVersionInfo(const VersionInfo_Tag& version);

  void setDisplayConfig(DisplayConfig_Tag config);
  void resetDisplayConfig();
  void setDisplayBufferQueue(void* handle);
  void setPixelFormat(const PixelFormat& format);
  // Only tells the host the last format again.
  void resetPixelFormat();

  void setClientEventConfig(const TmEventConfig& config);
  void resetClientEventConfig();
  void setServerEventConfig(const TmEventConfig& config);
  void resetServerEventConfig();
  // Negotiates, provided that both sides are set.
  void setEventConfig();
  int setEventMapping(EventMapping_Tag mapping);

  // The three setters do nothing, and tell the host nothing, when their first flag is unchanged.
  void setNightMode(QEL_FLAG on);
  void setDriveMode(QEL_FLAG on);
  void setMicMode(QEL_FLAG mic, QEL_FLAG voice);
  void resetNightMode();
  // Calls the host without the mutex and returns its result; 0 when there is no callback.
  int prepareVoiceEngine();

  QEL_FLAG isSetFbCtxtInfo();
  // The host may change the list between two calls, so count the records of the copy that is sent.
  std::list<FbCntxtInfo_Tag> getFbCntxtInfo();
  void unsetCntxtInfoFlag();

  // The blockings return the host's answer.
  int setFbBlocked(Rect_Tag rect, int reason, int appId);
  void setFbUnblocked();
  int setAudioBlocked(int appId, int reason);
  void setAudioUnblocked(int appId);

  // For the media sessions.

  QEL_FLAG isSetAudioCtxtInfo();
  std::list<AudioCntxtInfo_Tag> getAudioCtxtInfo();
  QEL_FLAG isSilentPacketPlaying();
  // The callback is kept but never called. Takes no lock, since a session is built under one that
  // ranks below the service's.
  void registerCbForTmMediaSession(Callback* cb);

 private:
  struct State;

  CommonAPIService();
  ~CommonAPIService();

  static std::atomic<CommonAPIService*> mSelf;

  const std::unique_ptr<State> mState;
};

// Hosts are compiled against these layouts.
static_assert(sizeof(CommonAPIService::DisplayConfig_Tag) == 32);
static_assert(sizeof(CommonAPIService::ScalingConfig_Tag) == 12);
static_assert(sizeof(CommonAPIService::EventConfig_Tag) == 40 &&
              offsetof(CommonAPIService::EventConfig_Tag, Knob) == 12);
static_assert(sizeof(CommonAPIService::EventMapping_Tag) == 8 &&
              offsetof(CommonAPIService::EventMapping_Tag, clientKey) == 4);
static_assert(sizeof(CommonAPIService::VersionInfo_Tag) == 8);
static_assert(sizeof(CommonAPIService::MicMode_Tag) == 8);
static_assert(sizeof(CommonAPIService::Rect_Tag) == 16 &&
              offsetof(CommonAPIService::Rect_Tag, Top) == 12);
static_assert(sizeof(CommonAPIService::FbCntxtInfo_Tag) == 40 &&
              offsetof(CommonAPIService::FbCntxtInfo_Tag, rect) == 24);
static_assert(sizeof(CommonAPIService::AudioCntxtInfo_Tag) == 8);
static_assert(sizeof(CommonAPIService::FbBlockInfo_Tag) == 28 &&
              offsetof(CommonAPIService::FbBlockInfo_Tag, result) == 0);
static_assert(sizeof(CommonAPIService::AudioBlockInfo_Tag) == 12 &&
              offsetof(CommonAPIService::AudioBlockInfo_Tag, result) == 8);
