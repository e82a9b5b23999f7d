#pragma once

#include <random>

#include "AudioService.h"
#include "HeadUnit.h"
#include "Host.h"
#include "RtpEndpoint.h"

class Dice {
 public:
  explicit Dice(unsigned seed) : mEngine(seed) {}

  // From 0 up to, but not including, `limit`.
  int below(int limit) { return static_cast<int>(mEngine() % limit); }
  bool oneIn(int odds) { return below(odds) == 0; }
  sim::Bytes bytes(int count);

  template <class T>
  T among(std::initializer_list<T> choices) {
    return choices.begin()[below(static_cast<int>(choices.size()))];
  }

 private:
  std::mt19937 mEngine;
};

// Each does one random thing. Those that play a peer throw sim::Failure when the phone has hung up
// or is not there, which it may well be.

// For a head unit that has read the phone's version.
void misbehaveAsHeadUnit(Dice& dice, sim::HeadUnit& car, const sim::Bytes& publicKey);
void meddleAsHost(Dice& dice, sim::Host& host, sim::Device& device);
// Any command of the host's, whatever the state; an init hands in nothing.
void commandAsHost(Dice& dice, ITmsInterface& library, Callback& hostCb);
void misbehaveAsAudioPeers(Dice& dice, sim::AudioService& service, sim::RtpEndpoint& microphone);
