// Command line and usage of pelkora-eventd.
#include <charconv>
#include <cmath>
#include <string_view>

#include "eventd/eventd.h"

namespace pelkora::eventd {
namespace {

// Read in both directions, by mode and by name. A mode left out here can't be chosen on the
// command line and is reported as "none". The names also end the names of parameterized tests, so
// they must keep to letters, digits and underscores.
constexpr struct {
  FaultMode mode;
  const char* name;
} FaultNames[] = {
    {FaultMode::None, "none"},       {FaultMode::Error500, "error500"},
    {FaultMode::Garbage, "garbage"}, {FaultMode::Oversize, "oversize"},
    {FaultMode::Endless, "endless"}, {FaultMode::Drop, "drop"},
    {FaultMode::Stall, "stall"},     {FaultMode::SlowDrip, "slowdrip"},
};

// Takes the text only if the number fills it to the end: for an int, "80" passes, while "80x", "
// 80", "+80" and "1.5" fail. A number too large for the type fails as well and leaves value as it
// was.
template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc() && stop == end;
}

// The comparisons also turn down "nan", which from_chars reads as a number, because NaN is neither
// >= 0 nor <= 1. A number outside the range has already been stored in value when this returns
// false.
bool ReadShare(std::string_view text, double& value) {
  return ReadNumber(text, value) && value >= 0 && value <= 1;
}

}  // namespace

const char* FaultModeName(FaultMode mode) {
  for (const auto& entry : FaultNames) {
    if (entry.mode == mode) return entry.name;
  }
  return "none";
}

// The match is exact and case-sensitive: "stall" is found, "Stall" gives nothing.
std::optional<FaultMode> FaultModeFromName(const std::string& name) {
  for (const auto& entry : FaultNames) {
    if (name == entry.name) return entry.mode;
  }
  return std::nullopt;
}

// The modes and defaults are written out by hand here, so a change to the fault table or to a
// default in EventdOptions has to be repeated in this text.
std::string EventdUsage() {
  return "Usage: pelkora-eventd [options]\n"
         "A demo puzzle event server on 127.0.0.1. It answers\n"
         "  GET /act/2006/pt/act_getpic.php?id=N   poll; a GBK page, now and then with the\n"
         "                                         address of a released piece's picture\n"
         "  GET /act/2006/pt/act_enter.php?...&id=NN&...   the picture of piece NN (SVG)\n"
         "and releases the pieces 1..28 one by one in a seeded order.\n"
         "\n"
         "Options:\n"
         "  --port N              port to listen on (default 8006; 0: any free port). The\n"
         "                        first line on stdout is \"listening on 127.0.0.1:PORT\".\n"
         "  --interval SECONDS    time between two releases, a real number (default 1.5;\n"
         "                        0: all pieces out at start). The first piece is out at start.\n"
         "  --seed N              seed of the release order and of every random choice\n"
         "                        (default 1)\n"
         "  --base URL            scheme and host written into picture addresses\n"
         "                        (default http://127.0.0.1:PORT)\n"
         "  --release-chance P    share 0..1 of polls whose reply shows a released piece\n"
         "                        (default 0.9); the released pieces take turns\n"
         "  --fault MODE          misbehave on a share of the polls (default none):\n"
         "                          none      never\n"
         "                          error500  status 500 with a short page\n"
         "                          garbage   status 200 with random bytes, zero bytes included\n"
         "                          oversize  a normal page padded to 2 MiB\n"
         "                          endless   a chunked page that never ends (cut at 64 MiB)\n"
         "                          drop      close the connection without a reply\n"
         "                          stall     never answer, until the client gives up\n"
         "                          slowdrip  the normal reply, one byte every 200 ms\n"
         "  --fault-rate P        share 0..1 of polls that get the fault (default 0.2)\n"
         "  --log FILE            append one line per request to FILE:\n"
         "                        \"<local ISO time> <path> <id value or ->\"\n"
         "  --help                this text\n"
         "Stop it with Ctrl+C (SIGINT) or SIGTERM.\n";
}

// Works from left to right, and a later option overrides an earlier one. It stops at the first
// error or help request. Options read until then stay changed, and a rejected number may be stored
// too, so options is fit for use only after Run. The error text is set only for Error.
ArgsResult ParseEventdArgs(const std::vector<std::string>& args, EventdOptions& options,
                           std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    if (const size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != name.npos) {
      inlineValue = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name == "--help" || name == "-h") return ArgsResult::Help;

    // Prefers the part after '=', even when it is empty. Otherwise it takes the next argument and
    // moves i past it, so that the loop doesn't read the value as an option. The next argument is
    // taken even if it begins with "--".
    auto takeValue = [&](std::string& value) {
      if (inlineValue) {
        value = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    // Returns Error itself, so that a caller can set the message and leave in one statement.
    auto invalid = [&](const std::string& value, const char* what) {
      error = "invalid value \"" + value + "\" for " + name + ": " + what;
      return ArgsResult::Error;
    };

    std::string value;
    if (name == "--port") {
      if (!takeValue(value)) return ArgsResult::Error;
      if (!ReadNumber(value, options.port) || options.port < 0 || options.port > 65535) {
        return invalid(value, "a port 0..65535 is expected");
      }
    } else if (name == "--interval") {
      if (!takeValue(value)) return ArgsResult::Error;
      // from_chars accepts "inf" and "nan" for a real number, and NaN would pass the test for < 0,
      // hence the test for a finite value.
      if (!ReadNumber(value, options.interval) || !std::isfinite(options.interval) ||
          options.interval < 0) {
        return invalid(value, "a number of seconds, 0 or more, is expected");
      }
    } else if (name == "--seed") {
      if (!takeValue(value)) return ArgsResult::Error;
      if (!ReadNumber(value, options.seed)) return invalid(value, "a whole number is expected");
    } else if (name == "--base") {
      if (!takeValue(value)) return ArgsResult::Error;
      while (!value.empty() && value.back() == '/') value.pop_back();
      bool plain = !value.empty();
      // As unsigned char, bytes from 0x80 up count as greater than a blank and pass. Blanks and
      // control bytes don't, since they would break the address in the page.
      for (unsigned char c : value) plain = plain && c > ' ' && c != 0x7f;
      if (!plain) return invalid(value, "an address without blanks is expected");
      options.base = value;
    } else if (name == "--release-chance") {
      if (!takeValue(value)) return ArgsResult::Error;
      if (!ReadShare(value, options.releaseChance)) return invalid(value, "0..1 is expected");
    } else if (name == "--fault") {
      if (!takeValue(value)) return ArgsResult::Error;
      const auto mode = FaultModeFromName(value);
      if (!mode) return invalid(value, "see --help for the modes");
      options.fault = *mode;
    } else if (name == "--fault-rate") {
      if (!takeValue(value)) return ArgsResult::Error;
      if (!ReadShare(value, options.faultRate)) return invalid(value, "0..1 is expected");
    } else if (name == "--log") {
      if (!takeValue(value)) return ArgsResult::Error;
      if (value.empty()) return invalid(value, "a file name is expected");
      options.logPath = value;
    } else {
      // Nothing has moved i in this branch, so args[i] is the argument as typed, with any "=value"
      // that was cut from name.
      error = "unknown option " + args[i];
      return ArgsResult::Error;
    }
  }
  return ArgsResult::Run;
}

}  // namespace pelkora::eventd
