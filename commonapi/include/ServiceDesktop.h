#pragma once

#include <cstdint>
#include <map>

// The server's virtual keyboard; each field is 0 or 1.
struct QelVncServerVkbConfig {
  uint8_t isVkbAvail;
  uint8_t isVkbTocuh;
  uint8_t isVkbKnob;
  uint8_t isVkbDrive;
};

// What the common API service asks of the live connection's desktop.
//
// Every call comes with the service's mutex held, mostly on a thread of the host, and so must not
// wait for a thread that uses the service.
class ServiceDesktop {
 public:
  // The next framebuffer update is to carry context information.
  virtual void setContextFlagCommonAPI() = 0;
  // The number of rectangles in the batch of context information just completed.
  virtual void numCtxtRect(unsigned count) = 0;
  // Whether to heed a blocking of an application or of content as not allowed.
  virtual void setHandleBlock(bool handleBlock) = 0;

  // Both are device-status words with only their own field set.
  virtual void handleExtDevStatusRqst(int mic, int voice) = 0;
  // Fills in the key mappings that the head unit has asked for.
  virtual void handleExtEventMapRqst(std::map<unsigned, unsigned>& keyMap) = 0;
  virtual void getVkbSupport(QelVncServerVkbConfig& config) = 0;
  // Returns the display object's answer.
  virtual int setDisplaySurface(void* surface) = 0;

 protected:
  ~ServiceDesktop() = default;
};
