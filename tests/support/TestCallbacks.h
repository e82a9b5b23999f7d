/*
 * Each adapter runs its handler directly on the thread that delivers the event, so a lambda must
 * guard whatever it shares with the test's own thread.
 */
#pragma once

#include <functional>
#include <utility>

#include "Callback.h"
#include "Listener.h"

// Make a Callback or a Listener of a lambda.

using EventHandler = std::function<void(int evt, void* data)>;

class FunctionCallback : public Callback {
 public:
  explicit FunctionCallback(EventHandler handler) : mHandler(std::move(handler)) {}

  int cb(int evt, void* data) override {
    mHandler(evt, data);
    // The handler has no say in the result.
    return 0;
  }

 private:
  const EventHandler mHandler;
};

class FunctionListener : public Listener {
 public:
  explicit FunctionListener(EventHandler handler) : mHandler(std::move(handler)) {}

  void handleEvents(int eventId, void* data) override { mHandler(eventId, data); }

 private:
  const EventHandler mHandler;
};
