// What plays the chime.
//
// On the free desktops, the module pelkora_sound: Qt Multimedia and its
// audio back end (PulseAudio with its codecs) are a dozen shared libraries
// and a few megabytes that most runs never use, so the program loads them,
// through this module, on the first sound it plays. The module lies beside
// the program in the build tree, or in the program's module directory when
// installed, and stays loaded until the program ends.
//
// On Windows, the system's own MCI, which plays an MP3 on any stock
// Windows: no module and no library to ship.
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

// The player of this platform; nullptr when there is none (no module).
// Loads the module on the first call.
PlaySoundFunction ChimePlayer();

// The directories the module is looked for in, in order.
QStringList SoundModuleDirectories();

// Loads the module from the first of `directories` that holds it and returns
// its play function; nullptr when none does.
PlaySoundFunction LoadSoundModule(const QStringList& directories);

}  // namespace pelkora
