// The chime on Windows, played by the system's MCI.
#include <windows.h>

#include <QDir>
#include <QString>
#include <string>

#include "ui/sound_module.h"

namespace pelkora {

namespace {

// One chime at a time: a new one closes the last.
void PlayWithMci(QObject*, const QString& path) {
  // A Windows path holds no quotation mark: the quoted path stays one word
  // of the command.
  if (path.contains(QLatin1Char('"'))) return;
  mciSendStringW(L"close pelkora_chime", nullptr, 0, nullptr);
  const std::wstring open = L"open \"" + QDir::toNativeSeparators(path).toStdWString() +
                            L"\" type mpegvideo alias pelkora_chime";
  if (mciSendStringW(open.c_str(), nullptr, 0, nullptr) != 0) return;
  mciSendStringW(L"play pelkora_chime", nullptr, 0, nullptr);
}

}  // namespace

PlaySoundFunction ChimePlayer() { return &PlayWithMci; }

}  // namespace pelkora
