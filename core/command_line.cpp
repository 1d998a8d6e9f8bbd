/*
 * Reads the arguments from left to right into one CommandLine. The first help or version word ends
 * the reading at once, as does the first error, so whichever comes earlier wins. Errors go through
 * Failure, which adds the hint about help; an address is stored only after it has passed the
 * check.
 */
#include "core/command_line.h"

#include "core/event_base.h"
#include "core/texts.h"

namespace pelkora {
namespace {

CommandLine Failure(const Text& error) {
  CommandLine line;
  line.action = CommandLine::Action::Error;
  line.error = JoinTexts(error, texts::ArgSeeHelp);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<Text>& arguments) {
  const Text eventBaseOption = texts::ArgEventBase;
  // With "=" in the prefix, a word that only begins like the option is reported as unknown.
  const Text eventBaseAssign = eventBaseOption + "=";
  CommandLine line;
  bool haveEventBase = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const Text& argument = arguments[i];
    if (argument == texts::ArgHelp || argument == texts::ArgHelpShort) {
      return CommandLine{CommandLine::Action::Help, Text(), Text()};
    }
    if (argument == texts::ArgVersion)
      return CommandLine{CommandLine::Action::Version, Text(), Text()};
    Text address;
    if (argument == eventBaseOption) {
      if (i + 1 == arguments.size()) return Failure(texts::ArgEventBaseMissing);
      // The next word is the value whatever it looks like, so --help here is checked as an address
      // and refused.
      address = arguments[++i];
    } else if (argument.rfind(eventBaseAssign, 0) == 0) {
      address = argument.substr(eventBaseAssign.size());
    } else {
      return Failure(JoinTexts(texts::ArgUnknownPrefix, argument, texts::ArgUnknownSuffix));
    }
    if (haveEventBase) return Failure(texts::ArgEventBaseTwice);
    if (!IsValidEventBaseAddress(address)) {
      return Failure(JoinTexts(texts::ArgBadAddressPrefix, address, texts::ArgBadAddressSuffix));
    }
    haveEventBase = true;
    line.eventBase = address;
  }
  return line;
}

Text HelpText() {
  return JoinTexts(texts::HelpUsage, texts::HelpEventBase, EventBaseAddress, texts::HelpEnd,
                   texts::HelpRecordFile);
}

Text VersionText() { return JoinTexts(texts::VersionPrefix, ProgramVersion, "\n"); }

}  // namespace pelkora
