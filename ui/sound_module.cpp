// The sound module itself: built on its own as pelkora_sound, the only part
// of the program that links Qt Multimedia.
#include "ui/sound_module.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

extern "C" Q_DECL_EXPORT void PelkoraPlaySound(QObject* context, const QString& path) {
  static_assert(std::is_same_v<decltype(&PelkoraPlaySound), pelkora::PlaySoundFunction>);
  if (context == nullptr || QMediaDevices::audioOutputs().isEmpty()) return;
  static QPointer<QMediaPlayer> player;
  if (player.isNull()) {
    player = new QMediaPlayer(context);
    auto* output = new QAudioOutput(player);
    player->setAudioOutput(output);
    QMediaPlayer* p = player;
    QObject::connect(p, &QMediaPlayer::errorOccurred, p,
                     [p](QMediaPlayer::Error, const QString&) { p->stop(); });
  }
  if (!player->isAvailable()) return;
  player->stop();
  player->setSource(QUrl::fromLocalFile(path));
  player->play();
}
