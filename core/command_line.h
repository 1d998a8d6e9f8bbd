// The program's command line, the only one it reads:
//   pelkora [--event-base URL] | --help | --version
#pragma once

#include <vector>

#include "core/text.h"

namespace pelkora {

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  // Run: the event server to poll; empty for the configured one.
  Text eventBase;
  // Error: what is wrong, a GBK text for the user.
  Text error;
};

// `arguments` are the words after the program's name, as GBK texts. An
// address is checked with IsValidEventBaseAddress; anything not understood
// is an error, never ignored.
CommandLine ParseCommandLine(const std::vector<Text>& arguments);

// What --help prints (GBK, lines ending in "\n").
Text HelpText();
// What --version prints: "pelkora " and ProgramVersion.
Text VersionText();

}  // namespace pelkora
