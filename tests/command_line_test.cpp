#include "core/command_line.h"

#include <gtest/gtest.h>

#include "core/texts.h"
#include "records/directories.h"

namespace pelkora {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, Outcomes) {
  struct Case {
    std::vector<Text> arguments;
    Action action;
    Text eventBase;
  } cases[] = {
      {{}, Action::Run, ""},
      {{"--event-base", "http://127.0.0.1:18006"}, Action::Run, "http://127.0.0.1:18006"},
      {{"--event-base=https://event.example.com"}, Action::Run, "https://event.example.com"},
      {{"--help"}, Action::Help, ""},
      {{"-h"}, Action::Help, ""},
      {{"--version"}, Action::Version, ""},
      // The first of --help and --version decides, whatever follows.
      {{"--version", "--bogus"}, Action::Version, ""},
      {{"--event-base", "http://a", "--help"}, Action::Help, ""},
      {{"--event-base"}, Action::Error, ""},
      {{"--event-base", "http://a/"}, Action::Error, ""},
      {{"--event-base="}, Action::Error, ""},
      {{"--event-base", "http://a", "--event-base", "http://b"}, Action::Error, ""},
      {{"--event-base", "--version"}, Action::Error, ""},  // the value is taken as an address
      {{"http://127.0.0.1:8006"}, Action::Error, ""},
      {{"-platform", "offscreen"}, Action::Error, ""},
      {{"--Event-Base", "http://a"}, Action::Error, ""},
  };
  for (const auto& c : cases) {
    Text shown;
    for (const auto& a : c.arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.eventBase, c.eventBase);
    EXPECT_EQ(line.error.empty(), c.action != Action::Error);
  }
}

// An error names what was given and points to --help.
TEST(CommandLine, ErrorsNameTheArgument) {
  const Text bad = ParseCommandLine({"--event-base", "http://host/path"}).error;
  EXPECT_NE(bad.find("“http://host/path”"), Text::npos);
  EXPECT_NE(bad.find("pelkora --help"), Text::npos);
  EXPECT_NE(ParseCommandLine({"--verbose"}).error.find("“--verbose”"), Text::npos);
}

TEST(CommandLine, HelpAndVersionTexts) {
  EXPECT_EQ(VersionText(), JoinTexts("pelkora ", ProgramVersion, "\n"));
  const Text help = HelpText();
  for (const char* word : {"--event-base", "--help", "--version", EventBaseAddress}) {
    EXPECT_NE(help.find(word), Text::npos) << word;
  }
  // Where the record file lives, named as the program names it.
  EXPECT_NE(help.find(texts::RecordFileName), Text::npos);
#ifndef _WIN32
  EXPECT_NE(help.find(JoinTexts("~", UserDataHomeFromHome, "/", UserDataFolder)), Text::npos);
#else
  EXPECT_NE(help.find(JoinTexts("%APPDATA%\\", UserDataFolder)), Text::npos);
#endif
  EXPECT_EQ(help.back(), '\n');
}

}  // namespace
}  // namespace pelkora
