// What plays the chime.
//
// On the free desktops, the program pelkora-chime, one run for each chime:
// Qt Multimedia with its FFmpeg back end, which decodes the MP3 itself and
// plays it through the PulseAudio server (PipeWire's pulse server counts).
// Qt Multimedia cannot tell in advance every way it fails: it ends the
// process when no back end loads, and its FFmpeg back end crashes playing
// with no audio device. In a process of its own such a failure ends only
// the chime; the program never links Qt Multimedia, and a run without
// a sound loads none of it. pelkora-chime lies beside the program in the
// build tree, or in the program's helper directory when installed.
//
// On Windows, the system's own MCI, which plays an MP3 on any stock
// Windows: no helper and no library to ship.
#pragma once

#include <QString>
#include <QStringList>

class QObject;

namespace pelkora {

// Plays the file at `path` (an existing file) in the name of `context`: the
// chime still playing stops, and the chime stops when `context` goes. Fails
// silently: no helper, no sound server, no audio device, no back end, a
// file the back end cannot play.
using PlaySoundFunction = void (*)(QObject* context, const QString& path);

// The player of this platform; nullptr when there is none (no helper).
// Looks for the helper on the first call.
PlaySoundFunction ChimePlayer();

// The free desktops' helper (not built for Windows, nor these three): its
// name, the directories it is looked for in (in order), and the first of
// `directories` that holds it ("" when none).
inline constexpr char ChimeProgramName[] = "pelkora-chime";
QStringList ChimeProgramDirectories();
QString FindChimeProgram(const QStringList& directories);

// Starts `program` with the argument vector {path} to play the chime, as
// the child of `context`; stops the chime started before, if it still plays.
// The child's output goes nowhere; how it ends is not looked at.
void StartChime(QObject* context, const QString& program, const QString& path);

}  // namespace pelkora
