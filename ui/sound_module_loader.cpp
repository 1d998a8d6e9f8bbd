#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include "ui/sound_module.h"

namespace pelkora {

QStringList SoundModuleDirectories() {
  const QString programDirectory = QCoreApplication::applicationDirPath();
  QStringList directories{programDirectory};
#ifdef PELKORA_SOUND_MODULE_RELATIVE_DIR
  // An installed program: from its bin directory to its module directory.
  directories << QDir::cleanPath(programDirectory + QStringLiteral("/") +
                                 QStringLiteral(PELKORA_SOUND_MODULE_RELATIVE_DIR));
#endif
  return directories;
}

PlaySoundFunction ChimePlayer() {
  static const PlaySoundFunction play = LoadSoundModule(SoundModuleDirectories());
  return play;
}

PlaySoundFunction LoadSoundModule(const QStringList& directories) {
  for (const QString& directory : directories) {
    QLibrary module(directory + QStringLiteral("/") + QLatin1String(SoundModuleName));
    // The player it makes outlives any handle to it: never unloaded.
    module.setLoadHints(QLibrary::PreventUnloadHint);
    if (!module.load()) continue;
    if (auto play = reinterpret_cast<PlaySoundFunction>(module.resolve(PlaySoundSymbol))) {
      return play;
    }
  }
  return nullptr;
}

}  // namespace pelkora
