// The module that plays the chime, pelkora_sound.
//
// Qt Multimedia and its audio back end (PulseAudio with its codecs) are a
// dozen shared libraries and a few megabytes that most runs never use: the
// program loads them, through this module, on the first sound it plays.
// The module lies beside the program (on Windows and in the build tree) or
// in the program's module directory (an installed program on the free
// desktops), and stays loaded until the program ends.
#pragma once

#include <QString>
#include <QStringList>

class QObject;

namespace pelkora {

// Plays the file at `path` (an existing file); the player lives as a child
// of `context` and is used again for the next sound. Fails silently: no
// audio device, no back end, a file the back end cannot play.
using PlaySoundFunction = void (*)(QObject* context, const QString& path);

inline constexpr char SoundModuleName[] = "pelkora_sound";
inline constexpr char PlaySoundSymbol[] = "PelkoraPlaySound";

// The directories the module is looked for in, in order.
QStringList SoundModuleDirectories();

// Loads the module from the first of `directories` that holds it and returns
// its play function; nullptr when none does.
PlaySoundFunction LoadSoundModule(const QStringList& directories);

}  // namespace pelkora
