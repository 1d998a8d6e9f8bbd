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
// build tree, or in the program's helper directory when installed; it is
// found and started by the bytes the file system names those with, and
// opens the chime's file by its bytes too (ui/chime_file.h): whatever the
// encoding of a folder's name, nothing is copied.
//
// On Windows, the system's own MCI, which plays an MP3 on any stock
// Windows: no helper and no library to ship.
#pragma once

#include <QString>
#include <filesystem>
#include <vector>

class QObject;

namespace pelkora {

// Plays the file `file` (absolute, as the file system names it) in the name
// of `context`: the chime still playing stops, and the chime stops when
// `context` goes. Fails silently: no helper, no sound server, no audio
// device, no back end, a file the back end cannot play.
using PlaySoundFunction = void (*)(QObject* context, const std::filesystem::path& file);

// The player of this platform; nullptr when there is none (no helper).
// Looks for the helper on the first call.
PlaySoundFunction ChimePlayer();

// The free desktops' helper (not built for Windows, nor what follows).
inline constexpr char ChimeProgramName[] = "pelkora-chime";

// The directories the helper is looked for in, in order, as the file
// system names them: the program's own (from the system's record of the
// running program, not from a decoded name), and for an installed program
// its helper directory.
std::vector<std::filesystem::path> ChimeProgramDirectories();

// The helper in the first of `directories` that holds it. Its directory is
// held open, and the helper started through it: no name of the directory
// is ever decoded.
class ChimeHelper {
 public:
  explicit ChimeHelper(const std::vector<std::filesystem::path>& directories);
  ~ChimeHelper();
  ChimeHelper(const ChimeHelper&) = delete;
  ChimeHelper& operator=(const ChimeHelper&) = delete;

  // The program to start: the helper in the directory held open
  // (/proc/self/fd/N/pelkora-chime); "" when none was found.
  const QString& Program() const { return program_; }

 private:
  int directory_ = -1;
  QString program_;
};

// Starts `program` to play the chime `file`, as the child of `context`;
// stops the chime started before, if it still plays. The child's standard
// input is empty and its output goes nowhere; how it ends is not looked at.
void StartChime(QObject* context, const QString& program, const std::filesystem::path& file);

}  // namespace pelkora
