#include "Viewer.h"

#include <rfb/rfbclient.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "ClientMessages.h"
#include "Monitor.h"

namespace {

constexpr size_t kContextBytes = 20;

bool read(rfbClient* client, sim::Bytes& bytes) {
  return ReadFromRFBServer(client, reinterpret_cast<char*>(bytes.data()), bytes.size());
}

bool write(rfbClient* client, const sim::Bytes& bytes) {
  return WriteToRFBServer(client, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void setFormat(rfbPixelFormat& format, const sim::PixelLayout& layout) {
  format.bitsPerPixel = layout.bitsPerPixel;
  format.depth = layout.depth;
  format.bigEndian = layout.bigEndian;
  format.redMax = layout.red.max;
  format.greenMax = layout.green.max;
  format.blueMax = layout.blue.max;
  format.redShift = layout.red.shift;
  format.greenShift = layout.green.shift;
  format.blueShift = layout.blue.shift;
}

}  // namespace

// Called from C, so none of them throws.
struct Viewer::Callbacks {
  static inline int tag;

  static Viewer& of(rfbClient* client) {
    return *static_cast<Viewer*>(rfbClientGetClientData(client, &tag));
  }

  static rfbBool onSize(rfbClient* client) {
    Viewer& viewer = of(client);
    viewer.mSizes.push_back({client->width, client->height});
    viewer.mFrame.assign(viewer.mSizes.back().area() * client->format.bitsPerPixel / 8, 0);
    client->frameBuffer = viewer.mFrame.data();
    return TRUE;
  }

  static void onPixels(rfbClient* client, int /*x*/, int /*y*/, int /*w*/, int /*h*/) {
    of(client).mPixelsCame = true;
  }

  static void onUpdateDone(rfbClient* client) {
    Viewer& viewer = of(client);
    if (std::exchange(viewer.mPixelsCame, false)) viewer.mPictures.push_back(viewer.picture());
  }

  static rfbBool onRectangle(rfbClient* client, rfbFramebufferUpdateRectHeader* rectangle) {
    sim::Bytes context(kContextBytes);
    if (static_cast<int32_t>(rectangle->encoding) != sim::encoding::kContext) return FALSE;
    if (!read(client, context)) return FALSE;
    of(client).mAppId = sim::Reader(context).u32();
    return TRUE;
  }

  static rfbBool onMessage(rfbClient* client, rfbServerToClientMsg* message) {
    sim::Bytes header(3);
    if (message->type != sim::kExtensionMessage || !read(client, header)) return FALSE;
    sim::Reader fields(header);
    const int type = fields.u8();
    sim::Bytes payload(fields.u16());
    if (!read(client, payload)) return FALSE;

    if (type == sim::kServerDisplayConfiguration) {
      return write(client, sim::msg::displayConfiguration({of(client).mDisplay}));
    }
    // The request that the viewer made on connecting is answered from now on.
    if (type == sim::kServerEventConfiguration) of(client).mConfigured = true;
    return TRUE;
  }

  static void registerOnce() {
    static int encodings[] = {sim::encoding::kMirrorLink, sim::encoding::kContext, 0};
    static rfbClientProtocolExtension extension{encodings, onRectangle, onMessage,
                                                nullptr,   nullptr,     nullptr};
    static std::once_flag once;
    std::call_once(once, rfbClientRegisterExtension, &extension);
  }
};

Viewer::Viewer(uint16_t port, const std::string& address, sim::Size display,
               const sim::PixelLayout& layout)
    : mDisplay(display), mLayout(layout), mClient(nullptr, rfbClientCleanup) {
  Callbacks::registerOnce();
  rfbClient* client = rfbGetClient(8, 3, 4);
  rfbClientSetClientData(client, &Callbacks::tag, this);
  setFormat(client->format, layout);
  client->MallocFrameBuffer = Callbacks::onSize;
  client->GotFrameBufferUpdate = Callbacks::onPixels;
  client->FinishedFrameBufferUpdate = Callbacks::onUpdateDone;
  client->canHandleNewFBSize = TRUE;
  client->readTimeout = sim::kPatience.count();
  free(std::exchange(client->serverHost, strdup(address.c_str())));
  client->serverPort = port;
  // On failure it frees the client.
  if (!rfbInitClient(client, nullptr, nullptr)) sim::fail("libvncclient could not connect");
  mClient.reset(client);
  serveUntil("the phone's configuration", [this] { return mConfigured; });
}

Viewer::~Viewer() = default;

void Viewer::awaitPicture(const sim::Picture& expected) {
  serveUntil("the expected picture", [&] { return picture() == expected; });
}

void Viewer::sendKey(uint32_t symbol, bool down) {
  if (!SendKeyEvent(mClient.get(), symbol, down)) sim::fail("libvncclient sent no key");
}

void Viewer::sendPointer(int x, int y, int buttons) {
  if (!SendPointerEvent(mClient.get(), x, y, buttons)) sim::fail("libvncclient sent no pointer");
}

void Viewer::askForTheOtherLayout() {
  constexpr uint16_t kUiLayout = 0x400;
  const sim::Size size = mSizes.back();
  if (!write(mClient.get(),
             sim::msg::framebufferBlocking({0, 0, size.width, size.height}, 1, kUiLayout))) {
    sim::fail("libvncclient sent no blocking notification");
  }
}

void Viewer::serveUntil(const char* what, const std::function<bool()>& holds) {
  const auto deadline = std::chrono::steady_clock::now() + sim::kPatience;
  const auto patience = std::chrono::microseconds(sim::kPatience).count();
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline ||
        (mClient->buffered == 0 && WaitForMessage(mClient.get(), patience) <= 0)) {
      sim::fail("libvncclient timed out waiting for ", what);
    }
    if (!HandleRFBServerMessage(mClient.get())) {
      sim::fail("libvncclient refused a message while waiting for ", what);
    }
  }
}

sim::Picture Viewer::picture() const {
  const size_t pixelBytes = mLayout.bitsPerPixel / 8;
  const auto order = mLayout.bigEndian ? sim::ByteOrder::kBig : sim::ByteOrder::kLittle;
  sim::Picture picture(mSizes.back());
  const uint8_t* pixel = mFrame.data();
  for (int y = 0; y < picture.size().height; ++y) {
    for (int x = 0; x < picture.size().width; ++x, pixel += pixelBytes) {
      picture.at(x, y) = mLayout.colourOf(sim::numberAt(pixel, pixelBytes, order));
    }
  }
  return picture;
}
