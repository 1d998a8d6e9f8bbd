#include "ui/start.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/command_line.h"
#include "core/texts.h"
#include "ui/gbk.h"

namespace pelkora {
namespace {

void Write(std::FILE* stream, const QString& text) {
#ifdef _WIN32
  // A window program started from a console has no stream of its own:
  // it writes to its parent's console, when there is one and nothing else
  // was given to it.
  const DWORD which = stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  const HANDLE given = GetStdHandle(which);
  if ((given == nullptr || given == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stream);
  }
#endif
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);
}

// Without a display, or on a platform where nobody could answer it, the box
// would stop the program for good: the line on standard error must do.
bool CanShowBox() {
#ifdef _WIN32
  return true;
#else
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return false;
  return !platform.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

void ShowErrorBox(const QString& text, const QString& title) {
  if (!CanShowBox()) return;
  static int argc = 1;
  static char name[] = "pelkora";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
  QMessageBox::critical(nullptr, title, text);
}

}  // namespace

StartOutput DefaultStartOutput() {
  return StartOutput{[](const QString& text) { Write(stdout, text); },
                     [](const QString& text) { Write(stderr, text); }, ShowErrorBox};
}

StartChoice HandleCommandLine(int argc, char* argv[], const StartOutput& output) {
  // The words come in the locale's encoding (the system code page on
  // Windows); the engine's texts are GBK.
  std::vector<Text> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(ToGbk(QString::fromLocal8Bit(argv[i])));
  const CommandLine line = ParseCommandLine(arguments);
  switch (line.action) {
    case CommandLine::Action::Help:
      output.out(FromGbk(HelpText()));
      return {0, Text()};
    case CommandLine::Action::Version:
      output.out(FromGbk(VersionText()));
      return {0, Text()};
    case CommandLine::Action::Error:
      output.err(QStringLiteral("pelkora: ") + FromGbk(line.error) + QLatin1Char('\n'));
      output.errorBox(FromGbk(line.error), FromGbk(texts::ErrorTitle));
      return {2, Text()};
    case CommandLine::Action::Run:
      break;
  }
  // The event server the program polls: the one given, else the one it is
  // built for. Everything below gets it from here.
  return {std::nullopt, line.eventBase.empty() ? Text(EventBaseAddress) : line.eventBase};
}

}  // namespace pelkora
