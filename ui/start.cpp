#include "ui/start.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <vector>

#include "core/command_line.h"
#include "core/texts.h"
#include "ui/gbk.h"

namespace pelkora {
namespace {

void Write(std::FILE* stream, const QString& text) {
  start::OpenStream(stream);
  const QByteArray bytes = text.toLocal8Bit();
  // A text that cannot be written to the terminal has nowhere else to go.
  // NOLINTNEXTLINE(cert-err33-c)
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);  // NOLINT(cert-err33-c)
}

void ShowErrorBox(const QString& text, const QString& title) {
  if (!start::CanShowBox()) return;
  static int argc = 1;
  static char name[] = "pelkora";
  static char* argv[] = {name, nullptr};
  // The box's application, when the program has none yet, stays until the
  // process ends (which the analyser, at the next line, takes for a leak).
  if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
  QMessageBox::critical(nullptr, title, text);  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
}

}  // namespace

StartOutput& DefaultStartOutput() {
  class Standard : public StartOutput {
   public:
    void Out(const QString& text) override { Write(stdout, text); }
    void Err(const QString& text) override { Write(stderr, text); }
    void ErrorBox(const QString& text, const QString& title) override { ShowErrorBox(text, title); }
  };
  static Standard output;
  return output;
}

StartChoice HandleCommandLine(int argc, char* argv[], StartOutput& output) {
  // The words come in the locale's encoding (the system code page on
  // Windows); the engine's texts are GBK.
  std::vector<Text> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(ToGbk(QString::fromLocal8Bit(argv[i])));
  const CommandLine line = ParseCommandLine(arguments);
  switch (line.action) {
    case CommandLine::Action::Help:
      output.Out(FromGbk(HelpText()));
      return {0, Text()};
    case CommandLine::Action::Version:
      output.Out(FromGbk(VersionText()));
      return {0, Text()};
    case CommandLine::Action::Error:
      output.Err(QStringLiteral("pelkora: ") + FromGbk(line.error) + QLatin1Char('\n'));
      output.ErrorBox(FromGbk(line.error), FromGbk(texts::ErrorTitle));
      return {2, Text()};
    case CommandLine::Action::Run:
      break;
  }
  // The event server the program polls: the one given, else the one it is
  // built for. Everything below gets it from here.
  return {std::nullopt, line.eventBase.empty() ? Text(EventBaseAddress) : line.eventBase};
}

}  // namespace pelkora
