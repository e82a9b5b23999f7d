#include "Phone.h"

#include "Screen.h"

namespace demo {
namespace {

constexpr uint32_t kLauncherAppId = 0x100;
constexpr uint16_t kRegisteredApplication = 0x80;  // a trust level
constexpr uint32_t kHomeScreen = 0x00010001;       // an application category

}  // namespace

Phone::Phone(const sim::Host::Options& options) : host(device, options) {
  TmCtxInfo app{};
  app.appId = kLauncherAppId;
  app.trustLevelAppCategory = app.trustLevelContentCategory = kRegisteredApplication;
  app.appCategory = kHomeScreen;
  host.setForegroundApp(app);
  show();
}

void Phone::react() {
  // Input arrives in the panel's pixels, whatever size the head unit sees.
  const sim::Size panel = sim::Screen::instance().settings().panel;
  const Launcher before = mLauncher;
  for (const sim::PointerInput& input : device.pointers.take()) {
    if (input.action != QEL_INPUT_RELEASE) continue;
    mLauncher.opened = Launcher::tileAt(input.x, input.y, {panel.height, panel.width});
  }
  device.keys.take();
  device.touches.take();
  mLauncher.night = device.feature(QEL_FEATURE_NIGHT_MODE) == 1;
  if (mLauncher.opened != before.opened || mLauncher.night != before.night) show();
}

void Phone::show() {
  sim::Screen::instance().setPainter(
      [launcher = mLauncher](sim::Picture& picture) { launcher.paint(picture); });
}

}  // namespace demo
