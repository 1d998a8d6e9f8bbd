// The event server address given with --event-base, against a reference
// built from the rule the README states: "http://" or "https://", a host
// (a name of letters, digits, dots and hyphens, or an IPv6 address in
// brackets), an optional port from 1 to 65535, and nothing after it. The
// command line takes exactly the addresses the rule takes, in both of its
// spellings.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "core/command_line.h"
#include "core/event_base.h"
#include "fuzz/check.h"

namespace pelkora {
namespace {

// Longer addresses are beyond the reference: the regular expression
// engine recurses once a character.
constexpr size_t ReferenceLength = 300;

bool ReferenceValid(const std::string& address) {
  static const std::regex rule(R"(https?://([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(:([0-9]+))?)");
  std::smatch match;
  if (!std::regex_match(address, match, rule)) return false;
  if (!match[3].matched) return true;
  // The port's value, read without a limit on its digits.
  const std::string port = match[3].str();
  const size_t first = port.find_first_not_of('0');
  if (first == std::string::npos) return false;
  return port.size() - first <= 5 && std::stoi(port.substr(first)) <= 65535;
}

}  // namespace
}  // namespace pelkora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelkora;
  if (size > ReferenceLength) return -1;  // not kept in the corpus
  const Text address(reinterpret_cast<const char*>(data), size);
  const bool valid = ReferenceValid(address);
  FUZZ_CHECK_EQ(IsValidEventBaseAddress(address), valid);

  for (const auto& arguments :
       {std::vector<Text>{"--event-base", address}, std::vector<Text>{"--event-base=" + address}}) {
    const CommandLine line = ParseCommandLine(arguments);
    FUZZ_CHECK_EQ(line.action == CommandLine::Action::Run, valid);
    FUZZ_CHECK_EQ(line.eventBase, valid ? address : Text());
  }
  return 0;
}
