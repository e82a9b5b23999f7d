#pragma once

#include <gmock/gmock.h>

#include "VncFixture.h"

// The VNC server of a phone that is held in landscape. Unless a test says otherwise, its panel is
// 160 x 90.
class DesktopFixture : public VncFixture {
 protected:
  static constexpr sim::Size kPanel{160, 90};

  DesktopFixture() : DesktopFixture(Options{}) {}
  explicit DesktopFixture(const Options& options) : VncFixture(options) {
    phone.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_LANDSCAPE);
  }

  static Options withPanel(sim::Size landscape) {
    Options options;
    options.screen.panel = {landscape.height, landscape.width};
    return options;
  }

  static sim::HeadUnit::Profile displayOf(sim::Size pixels) {
    sim::HeadUnit::Profile profile;
    profile.display.pixels = pixels;
    return profile;
  }

  // A head unit that cannot be told of another size.
  static sim::HeadUnit::Profile fixedSize(sim::Size pixels = kPanel) {
    sim::HeadUnit::Profile profile = displayOf(pixels);
    profile.encodings = {sim::encoding::kRaw, sim::encoding::kMirrorLink, sim::encoding::kContext};
    return profile;
  }

  // Forgets the service's events of the negotiation.
  sim::HeadUnit connect(const sim::HeadUnit::Profile& profile = displayOf(kPanel)) {
    sim::HeadUnit car(port());
    car.negotiate(profile);
    serviceEvents.take();
    return car;
  }

  // Waits until both tasks have dealt with all that has happened, and returns the messages of one
  // kind that this brought the head unit.
  template <class Message>
  static std::vector<Message> settle(sim::HeadUnit& car) {
    std::vector<Message> messages;
    const auto collect = [&] {
      for (const sim::ServerMessage& any : car.sync()) {
        if (const auto* message = std::get_if<Message>(&any)) messages.push_back(*message);
      }
    };
    collect();
    runOn(coreTask());
    runOn(*TMVNCManager::getVNCFBTask());
    collect();
    return messages;
  }

  // From now on keeps a copy of the record of each such service event.
  template <class Record>
  std::shared_ptr<sim::Recorder<Record>> recordsOf(eCommonApiEvents wanted) {
    const auto records = std::make_shared<sim::Recorder<Record>>();
    onServiceEvent.set([records, wanted](int evt, void* data) {
      if (evt == wanted && data) records->add(*static_cast<const Record*>(data));
    });
    return records;
  }

  sim::Device& phone = platform.device;
};
