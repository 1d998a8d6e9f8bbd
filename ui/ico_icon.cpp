#include "ui/ico_icon.h"

#include <QPixmap>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pelkora {

namespace {

uint32_t Read16(const QByteArray& b, qsizetype at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

uint32_t Read32(const QByteArray& b, qsizetype at) {
  return Read16(b, at) | Read16(b, at + 2) << 16;
}

}  // namespace

std::vector<QImage> TrueColourIcoImages(const QByteArray& ico) {
  std::vector<QImage> images;
  if (ico.size() < 6 || Read16(ico, 0) != 0 || Read16(ico, 2) != 1) return images;
  const uint32_t count = Read16(ico, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const qsizetype entry = 6 + 16 * static_cast<qsizetype>(i);
    if (entry + 16 > ico.size()) break;
    const uint32_t bytes = Read32(ico, entry + 8);
    const uint32_t offset = Read32(ico, entry + 12);
    if (offset > static_cast<uint64_t>(ico.size()) || bytes > ico.size() - offset || bytes < 40) {
      continue;
    }
    // BITMAPINFOHEADER; the height counts the colour rows and the mask's.
    const qsizetype header = offset;
    const uint32_t headerSize = Read32(ico, header);
    const int32_t width = static_cast<int32_t>(Read32(ico, header + 4));
    const int32_t height = static_cast<int32_t>(Read32(ico, header + 8)) / 2;
    const uint32_t bitsPerPixel = Read16(ico, header + 14);
    const uint32_t compression = Read32(ico, header + 16);
    if (headerSize != 40 || bitsPerPixel != 32 || compression != 0 || width <= 0 || height <= 0 ||
        width > 256 || height > 256) {
      continue;
    }
    const qsizetype rowBytes = static_cast<qsizetype>(width) * 4;
    if (40 + rowBytes * height > static_cast<qsizetype>(bytes)) continue;
    QImage image(width, height, QImage::Format_ARGB32);
    // Rows bottom-up, each pixel as the bytes B, G, R, A.
    const char* pixels = ico.constData() + header + 40;
    for (int32_t y = 0; y < height; ++y) {
      const char* row = pixels + rowBytes * (height - 1 - y);
      auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
      for (int32_t x = 0; x < width; ++x) {
        const auto* p = reinterpret_cast<const uint8_t*>(row + std::ptrdiff_t{4} * x);
        out[x] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[1]) << 8 | p[0];
      }
    }
    images.push_back(std::move(image));
  }
  return images;
}

QIcon IconFromIco(const QByteArray& ico) {
  QIcon icon;
  for (const QImage& image : TrueColourIcoImages(ico)) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

}  // namespace pelkora
