// The whole library between a host and a head unit, against bare peers on the same kinds of socket.
// In a contest both sides are driven and read by the same code. The log is off.

#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include "AudioService.h"
#include "BarePeer.h"
#include "HeadUnit.h"
#include "Host.h"
#include "Loopback.h"
#include "Ratio.h"
#include "Repeater.h"
#include "RtpEndpoint.h"
#include "Screen.h"

namespace bench {
namespace {

using namespace std::chrono_literals;
using sim::Bytes;

// A phone that shows noise, unpaced, and a head unit that has its first picture.
struct Drive {
  Drive(sim::Size size, const sim::PixelLayout& layout)
      : car(startPhone(size)),
        request(sim::msg::updateRequest(false, {0, 0, size.width, size.height})) {
    sim::HeadUnit::Profile profile;
    profile.display.pixels = size;
    profile.layout = layout;
    car.negotiate(profile);
    update = car.fetchPicture().bytes;
    require(car.picture().size() == size, "a picture of the panel's size");
  }

  uint16_t startPhone(sim::Size size) {
    sim::Screen& screen = sim::Screen::instance();
    screen.reset({{size.height, size.width}, sim::Screen::Format::kXrgb32, /*paced=*/false});
    device.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_LANDSCAPE);
    screen.draw([&](sim::Picture& picture) {
      std::mt19937 random(1);
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) picture.at(x, y) = random() & 0xFFFFFF;
      }
    });
    require(host.init() && host.start(), "a running library");
    return host.port();
  }

  sim::AudioService audio{MIRRORLINK_AUDIO_SOCKET_DIR};
  sim::Device device;
  sim::Host host{device};
  sim::HeadUnit car;
  const Bytes request;  // for the whole picture
  Bytes update;         // its answer
};

void exchange(sim::Socket& socket, const Bytes& request, Bytes& answer) {
  require(socket.send(request), "sending a request");
  socket.receiveExactly(answer.data(), answer.size());
}

// Events come at moments of their own. Back to back, they would find every thread still awake, and
// most would slip through in the gaps between frames.
void pause() {
  static std::mt19937 random(1);
  std::this_thread::sleep_for(1ms + random() % 3000 * 1us);
}

// Rounds to nearest, in 16-bit arithmetic that compilers vectorise.
void convertToRgb565(const uint8_t* __restrict xrgb, size_t count, uint8_t* __restrict out) {
  const auto scaled = [](uint16_t value, uint16_t factor, uint16_t bias, int shift) -> uint16_t {
    return static_cast<uint16_t>(value * factor + bias) >> shift;
  };
  for (size_t i = 0; i < count; ++i) {
    uint16_t greenAndBlue;
    uint16_t red;
    std::memcpy(&greenAndBlue, xrgb + 4 * i, 2);
    std::memcpy(&red, xrgb + 4 * i + 2, 2);
    const uint16_t pixel = scaled(red & 0xFF, 249, 1014, 11) << 11 |
                           scaled(greenAndBlue >> 8, 253, 505, 10) << 5 |
                           scaled(greenAndBlue & 0xFF, 249, 1014, 11);
    std::memcpy(out + 2 * i, &pixel, 2);
  }
}

// Makes the library's own update: copies the screen, and converts it if need be, behind the
// headers.
BareServer::Answer bareUpdate(const Drive& drive, const sim::PixelLayout& layout) {
  const sim::Picture screen = sim::Screen::instance().picture();
  const size_t count = screen.size().area();
  const size_t headerBytes = drive.update.size() - count * layout.bitsPerPixel / 8;
  const bool converts = layout == sim::kRgb565;
  Bytes message = sim::slice(drive.update, 0, headerBytes);
  message.resize(drive.update.size());
  return [=, frame = Bytes(4 * count)]() mutable -> const Bytes& {
    uint8_t* pixels = message.data() + headerBytes;
    std::memcpy(converts ? frame.data() : pixels, screen.pixels().data(), frame.size());
    if (converts) convertToRgb565(frame.data(), count, pixels);
    return message;
  };
}

Contest fullUpdate(sim::Size size, const sim::PixelLayout& layout) {
  const auto drive = std::make_shared<Drive>(size, layout);
  const auto bare = std::make_shared<BareServer>(drive->request.size(), bareUpdate(*drive, layout));
  const auto received = std::make_shared<Bytes>(drive->update.size());
  for (sim::Socket* socket : {&drive->car.socket(), &bare->client}) {
    exchange(*socket, drive->request, *received);
    require(*received == drive->update, "the same update from both");
  }
  return {[=] { exchange(drive->car.socket(), drive->request, *received); },
          [=] { exchange(bare->client, drive->request, *received); }};
}

// Keeps the phone converting or sending at every moment: a request always waits behind the one that
// is being served.
std::shared_ptr<sim::Repeater> updateStream(const std::shared_ptr<Drive>& drive) {
  drive->car.send(drive->request);
  return std::make_shared<sim::Repeater>([drive, received = Bytes(drive->update.size())]() mutable {
    exchange(drive->car.socket(), drive->request, received);
  });
}

Contest pointerEvent(const std::shared_ptr<Drive>& drive) {
  const Bytes event = sim::msg::pointer(10, 10, 1);
  const auto injected = std::make_shared<Clock::time_point>();
  drive->device.onPointer = [injected] { *injected = Clock::now(); };
  const auto echo =
      std::make_shared<BareServer>(event.size(), [event]() -> const Bytes& { return event; });
  return {[=] {
            drive->car.send(event);
            require(drive->device.pointers.next().has_value(), "an injected pointer event");
          },
          [=, answer = event]() mutable { exchange(echo->client, event, answer); }, pause,
          [injected] { return *injected; }};
}

Contest pointerEventAmidUpdates(sim::Size size, const sim::PixelLayout& layout) {
  const auto drive = std::make_shared<Drive>(size, layout);
  Contest contest = pointerEvent(drive);
  contest.before = [stream = updateStream(drive)] { pause(); };
  return contest;
}

Contest audioFrame(sim::Size size) {
  constexpr size_t kSamplesOf20Ms = 960 * 2;
  const std::string carAddress = sim::ownLoopbackAddress();
  const auto speakers = std::make_shared<sim::RtpEndpoint>(carAddress);
  const auto drive = std::make_shared<Drive>(size, sim::kXrgb8888);
  ITmsInterface& library = drive->host.library();
  library.setRtpRemoteAddr(sim::hostText(carAddress.c_str()));
  library.setRtpServerSelfPort(0);
  library.setRtpRemotePort(speakers->port());
  library.startRTPApp(RTP_APP_SERVER);

  const sim::Samples signal = sim::testSignal(kSamplesOf20Ms);
  const Bytes frame = sim::audio::mediaData(signal);
  drive->audio.playback.send(frame);
  const auto datagram = std::make_shared<Bytes>(speakers->receiveDatagram());
  require(sim::RtpPacket::decode(*datagram).samples() == signal, "the frame in one packet");

  const auto relay =
      std::make_shared<BareRelay>(sim::ipAddress(carAddress, speakers->port()), datagram->size());
  const auto play = [=](sim::AudioLine& line) {
    line.send(frame);
    const ssize_t received = speakers->socket().receive(datagram->data(), datagram->size());
    require(received == static_cast<ssize_t>(datagram->size()), "a whole packet");
  };
  return {[=] { play(drive->audio.playback); }, [=] { play(relay->line); }, pause};
}

// A head unit that switches its microphone between two payload types 50 times a second, and an
// audio service that never answers a stop, so that each restart of the microphone end takes a
// second.
std::shared_ptr<sim::Repeater> payloadTypeChanges(Drive& drive) {
  const std::string carAddress = sim::ownLoopbackAddress();
  const uint16_t phonePort = sim::RtpEndpoint(sim::kLoopback).port();
  ITmsInterface& library = drive.host.library();
  library.setRtpRemoteAddr(sim::hostText(carAddress.c_str()));
  library.setRtpClientSelfPort(phonePort);
  drive.audio.microphone.setAnswersStop(false);
  library.startRTPApp(RTP_APP_CLIENT);
  drive.audio.microphone.awaitConnection();

  const auto microphone = std::make_shared<sim::RtpEndpoint>(carAddress);
  microphone->aimAt(phonePort);
  return std::make_shared<sim::Repeater>([microphone, packet = 0]() mutable {
    const bool stereo = ++packet % 2 == 0;
    microphone->sendL16(sim::testSignal(8),
                        stereo ? sim::payload::kStereo48k : sim::payload::kMono48k);
    std::this_thread::sleep_for(20ms);
  });
}

Contest pointerEventAmidPayloadTypeChanges(sim::Size size) {
  const auto drive = std::make_shared<Drive>(size, sim::kXrgb8888);
  Contest contest = pointerEvent(drive);
  contest.before = [changes = payloadTypeChanges(*drive)] { pause(); };
  return contest;
}

// What the threads other than this one, the library's, have used: `measure` of their usage.
long ofOtherThreads(long (*measure)(const rusage&)) {
  const auto of = [&](int who) {
    rusage usage{};
    getrusage(who, &usage);
    return measure(usage);
  };
  return of(RUSAGE_SELF) - of(RUSAGE_THREAD);
}

long contextSwitches(const rusage& usage) { return usage.ru_nvcsw + usage.ru_nivcsw; }

long processorMicroseconds(const rusage& usage) {
  const auto microseconds = [](const timeval& time) {
    return time.tv_sec * 1'000'000 + time.tv_usec;
  };
  return microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
}

long wakeUpsWhileIdle(sim::Size size) {
  Drive drive(size, sim::kXrgb8888);
  // So that the refresh thread has had work too.
  sim::Screen::instance().draw([](sim::Picture& picture) { picture.fill(0); });
  drive.car.fetchPicture(/*incremental=*/true);
  std::this_thread::sleep_for(200ms);  // the threads are on their way to sleep

  const long before = ofOtherThreads(contextSwitches);
  std::this_thread::sleep_for(6s);  // longer than any of the library's timers
  return ofOtherThreads(contextSwitches) - before;
}

// A head unit keeps an incremental request pending, as VNC clients do, so the library takes each
// frame that a display paced at 60 Hz hands out, and finds it unchanged.
long processorMicrosecondsASecondWithRequestPending(sim::Size size,
                                                    const sim::PixelLayout& layout) {
  constexpr auto kSpan = 3s;
  Drive drive(size, layout);
  sim::Screen::instance().setPaced(true);
  drive.car.requestUpdate(/*incremental=*/true);
  std::this_thread::sleep_for(200ms);  // the request has been taken up

  const long before = ofOtherThreads(processorMicroseconds);
  std::this_thread::sleep_for(kSpan);
  return (ofOtherThreads(processorMicroseconds) - before) / kSpan.count();
}

}  // namespace

void addFigures() {
  for (const sim::Size size : {sim::Size{800, 450}, sim::Size{1920, 1080}}) {
    const std::string at = std::to_string(size.width) + "x" + std::to_string(size.height) + " ";
    addRatio(at + "full Raw update : copy + transfer", 1.25,
             [=] { return fullUpdate(size, sim::kXrgb8888); });
    addRatio(at + "full RGB565 update : copy + conversion + transfer", 1.25,
             [=] { return fullUpdate(size, sim::kRgb565); });
    addRatio(at + "pointer event : round trip", 3,
             [=] { return pointerEvent(std::make_shared<Drive>(size, sim::kXrgb8888)); });
    addRatio(at + "pointer event amid Raw updates : round trip", 3,
             [=] { return pointerEventAmidUpdates(size, sim::kXrgb8888); });
    addRatio(at + "pointer event amid RGB565 updates : round trip", 3,
             [=] { return pointerEventAmidUpdates(size, sim::kRgb565); });
    addRatio(at + "audio frame : relay", 3, [=] { return audioFrame(size); });
    addCount(at + "wake-ups in six idle seconds", 0, [=] { return wakeUpsWhileIdle(size); });
    addCount(at + "processor us a second, Raw request pending", std::nullopt,
             [=] { return processorMicrosecondsASecondWithRequestPending(size, sim::kXrgb8888); });
    addCount(at + "processor us a second, RGB565 request pending", std::nullopt,
             [=] { return processorMicrosecondsASecondWithRequestPending(size, sim::kRgb565); });
  }
  addRatio("800x450 pointer event amid payload type changes : round trip", 3, [] {
    return pointerEventAmidPayloadTypeChanges({800, 450});
  });
}

}  // namespace bench
