// pelkora-icon-png: writes the images of a Windows icon file as PNG files,
// one per size, taking the image with the most colours where the icon holds
// a size more than once (the 32-bit image beside the 256-colour one).
//
// Usage: pelkora-icon-png INPUT.ico OUTPUT_DIRECTORY
// Writes OUTPUT_DIRECTORY/pelkora-SIZE.png for each size in the icon.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <cstdio>
#include <map>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: pelkora-icon-png INPUT.ico OUTPUT_DIRECTORY\n");
    return 2;
  }
  QImageReader reader(QString::fromLocal8Bit(argv[1]), "ico");
  std::map<int, QImage> bySize;
  for (int i = 0; i < reader.imageCount(); ++i) {
    if (!reader.jumpToImage(i)) break;
    const QImage image = reader.read();
    if (image.isNull() || image.width() != image.height()) continue;
    auto [it, added] = bySize.emplace(image.width(), image);
    if (!added && image.depth() > it->second.depth()) it->second = image;
  }
  if (bySize.empty()) {
    std::fprintf(stderr, "pelkora-icon-png: no image in %s (%s)\n", argv[1],
                 qPrintable(reader.errorString()));
    return 1;
  }
  const QDir out(QString::fromLocal8Bit(argv[2]));
  if (!out.mkpath(QStringLiteral("."))) return 1;
  for (const auto& [size, image] : bySize) {
    const QString path = out.filePath(QStringLiteral("pelkora-%1.png").arg(size));
    if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
      std::fprintf(stderr, "pelkora-icon-png: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
