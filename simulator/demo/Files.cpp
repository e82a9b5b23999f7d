#include "Files.h"

#include <png.h>

#include <fstream>
#include <string_view>

using namespace std::string_view_literals;

namespace demo {

void writePng(const std::string& path, const sim::Picture& picture) {
  sim::Writer rgb;
  for (const uint32_t pixel : picture.pixels()) rgb.u8(pixel >> 16).u16(pixel & 0xFFFF);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.size().width;
  image.height = picture.size().height;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.done().data(), 0, nullptr)) {
    throw sim::Failure("cannot write " + path + ": " + image.message);
  }
}

void writeWav(const std::string& path, const sim::Samples& samples) {
  constexpr uint32_t kPcm = 1, kChannels = 2, kRate = 48000, kBits = 16;
  constexpr uint32_t kFrameBytes = kChannels * kBits / 8;
  const auto chunk = [](std::string_view name, const sim::Bytes& body) {
    return sim::Writer(sim::ByteOrder::kLittle).bytes(name).u32(body.size()).bytes(body).done();
  };
  sim::Writer format(sim::ByteOrder::kLittle);
  format.u16(kPcm).u16(kChannels).u32(kRate).u32(kRate * kFrameBytes).u16(kFrameBytes).u16(kBits);
  sim::Writer wave;
  wave.bytes("WAVE"sv).bytes(chunk("fmt ", format.done()));
  wave.bytes(chunk("data", sim::bytesOf(samples, sim::ByteOrder::kLittle)));
  const sim::Bytes bytes = chunk("RIFF", wave.done());

  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  file.close();
  if (!file) throw sim::Failure("cannot write " + path);
}

}  // namespace demo
