// The chime on Windows, played by the system's MCI.
#include <windows.h>

#include <filesystem>
#include <string>

#include "ui/sound_module.h"

namespace pelkora {

namespace {

// One chime at a time: a new one closes the last.
void PlayWithMci(QObject*, const std::filesystem::path& file) {
  // A Windows path holds no quotation mark: the quoted path stays one word
  // of the command.
  const std::wstring path = file.lexically_normal().native();
  if (path.find(L'"') != std::wstring::npos) return;
  mciSendStringW(L"close pelkora_chime", nullptr, 0, nullptr);
  const std::wstring open = L"open \"" + path + L"\" type mpegvideo alias pelkora_chime";
  if (mciSendStringW(open.c_str(), nullptr, 0, nullptr) != 0) return;
  mciSendStringW(L"play pelkora_chime", nullptr, 0, nullptr);
}

}  // namespace

PlaySoundFunction ChimePlayer() { return &PlayWithMci; }

}  // namespace pelkora
