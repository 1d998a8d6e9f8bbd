// pelkora-chime FILE: plays the MP3 file FILE once, then ends; the program
// starts it for each chime (ui/sound_module.h). FILE is the file's name,
// its bytes percent-encoded (ui/chime_file.h; a plain name without "%"
// stays itself), always a name, never an option. Exit status 0 when the
// file was played to its end, 1 when it could not be (no such file, no
// sound server or audio device, a file the back end cannot play, a chime
// that outlasts its file's length by StallLimit), 2 for a wrong command
// line.
#include <unistd.h>

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <csignal>
#include <cstdlib>

#include "ui/chime_file.h"

namespace {

// How long past the file's length a chime may last before it is given up,
// in seconds: for some files it cannot read, the FFmpeg back end reports no
// error and plays nothing for ever, some of it on the only thread that
// could notice.
constexpr unsigned StallLimit = 5;

void GiveUp(int) { _exit(1); }

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  // The file is opened by its bytes and played through the descriptor's
  // name, which no decoding can miss.
  const int file = pelkora::OpenChimeFile(argv[1]);
  if (file < 0) return 1;
  const QString path = QStringLiteral("/proc/self/fd/%1").arg(file);
  // The FFmpeg back end: it decodes MP3 with the FFmpeg libraries that Qt
  // Multimedia needs anyway, and plays through PulseAudio. (Qt 6.4's
  // default on Linux, GStreamer, needs plugin packages beside it to decode
  // an MP3 and reach the sound server, and crashes without some of them.)
  qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  // Qt sees none of the arguments: the file's name is no option of Qt's.
  int qtArgc = 1;
  QCoreApplication app(qtArgc, argv);
  // With no audio output the back end crashes on play(): nothing to play on.
  if (QMediaDevices::audioOutputs().isEmpty()) return 1;

  QMediaPlayer player;
  QAudioOutput output;
  player.setAudioOutput(&output);
  QObject::connect(&player, &QMediaPlayer::errorOccurred, &app,
                   [](QMediaPlayer::Error, const QString&) { QCoreApplication::exit(1); });
  QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &app,
                   [](QMediaPlayer::MediaStatus status) {
                     if (status == QMediaPlayer::EndOfMedia) QCoreApplication::exit(0);
                     if (status == QMediaPlayer::InvalidMedia) QCoreApplication::exit(1);
                   });
  // The alarm ends a chime that has not ended StallLimit after its length:
  // with the file's length known, that is from the start on; without,
  // StallLimit alone.
  std::signal(SIGALRM, GiveUp);
  QObject::connect(&player, &QMediaPlayer::durationChanged, &app, [](qint64 milliseconds) {
    if (milliseconds > 0) alarm(static_cast<unsigned>(milliseconds / 1000) + 1 + StallLimit);
  });
  alarm(StallLimit);
  player.setSource(QUrl::fromLocalFile(path));
  player.play();
  // Ends without tearing down the player: Qt's PulseAudio connection
  // sometimes aborts in its own clean-up, and there is nothing to keep.
  std::_Exit(app.exec());
}
