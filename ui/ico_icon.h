// The program's icon read straight from its ICO file's 32-bit images, with
// no image format plugin: loading and asking the plugins costs more of the
// start-up than the few small images are worth.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <vector>

namespace pelkora {

// The 32 bits per pixel images of an ICO file (uncompressed BMP entries), in
// the file's order. Entries of other depths or stored as PNG are skipped;
// a malformed file gives what was read before the fault.
std::vector<QImage> TrueColourIcoImages(const QByteArray& ico);

// An icon of those images; empty when there are none.
QIcon IconFromIco(const QByteArray& ico);

}  // namespace pelkora
