#include "tools/unitsim/unit_command.h"

#include <charconv>
#include <vector>

namespace kalmir::unitsim {
namespace {

std::vector<std::string_view> Words(std::string_view line) {
  if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

bool ToInt(std::string_view word, int& value) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && end == word.data() + word.size();
}

text::TResult<TUnitCommand> CallFrom(const std::vector<std::string_view>& words, size_t first) {
  if (words.size() - first != 6)
    return text::Failure("expected NUMBER CATEGORY DAY MONTH HOUR MINUTE");
  TUnitCommand command;
  command.Kind = TUnitCommand::Store;
  TUnitCall& call = command.Call;
  call.Number = std::string(words[first]);
  if (words[first + 1].size() != 1) return text::Failure("the category is one character");
  call.Category = words[first + 1][0];
  int* fields[] = {&call.Day, &call.Month, &call.Hour, &call.Minute};
  for (int i = 0; i < 4; ++i)
    if (!ToInt(words[first + 2 + i], *fields[i]))
      return text::Failure("not a number: " + std::string(words[first + 2 + i]));
  if (auto checked = CheckCall(call); !checked) return checked.Error();
  return command;
}

text::TResult<TUnitCommand> CountFrom(const std::vector<std::string_view>& words,
                                      TUnitCommand::TKind kind, int max) {
  int count;
  if (words.size() != 2 || !ToInt(words[1], count) || count < 0 || count > max)
    return text::Failure(std::string(words[0]) + " takes a count from 0 to " + std::to_string(max));
  TUnitCommand command;
  command.Kind = kind;
  command.Count = count;
  return command;
}

}  // namespace

const char kCommandHelp[] =
    "commands:\n"
    "  add NUMBER CATEGORY DAY MONTH HOUR MINUTE   store a call and announce it (0xBE)\n"
    "  store NUMBER CATEGORY DAY MONTH HOUR MINUTE store a call without announcing it\n"
    "  announce          send 0xBE\n"
    "  clear             empty the memory\n"
    "  badsum            the next image has a wrong check byte\n"
    "  silent on|off     do not answer requests / answer again\n"
    "  stopafter N       the next image stops after N bytes\n"
    "  noise N           N noise bytes before the next 0xEB\n"
    "  flood SECONDS     random bytes (0xBE among them) at the line rate for SECONDS;\n"
    "                    requests go unanswered meanwhile; flood 0 stops it\n"
    "  slow MS           each image byte MS ms after the one before (slow 0: line rate)\n"
    "  unplug            hang up the line and remove the link\n"
    "  replug            a new line, linked under the same name\n"
    "  help, quit\n"
    "NUMBER: 7 of 0-9 - P _ A H (\"-\" unknown digit); CATEGORY: one of them\n";

text::TResult<TUnitCommand> ParseCall(std::string_view text) { return CallFrom(Words(text), 0); }

text::TResult<TUnitCommand> ParseCommand(std::string_view line) {
  std::vector<std::string_view> words = Words(line);
  if (words.empty()) return TUnitCommand{};
  std::string_view verb = words[0];
  auto simple = [&](TUnitCommand::TKind kind) -> text::TResult<TUnitCommand> {
    if (words.size() != 1) return text::Failure(std::string(verb) + " takes no arguments");
    TUnitCommand command;
    command.Kind = kind;
    return command;
  };
  if (verb == "add" || verb == "store") {
    text::TResult<TUnitCommand> command = CallFrom(words, 1);
    if (command && verb == "add") command->Kind = TUnitCommand::Add;
    return command;
  }
  if (verb == "announce") return simple(TUnitCommand::Announce);
  if (verb == "clear") return simple(TUnitCommand::Clear);
  if (verb == "badsum") return simple(TUnitCommand::BadSum);
  if (verb == "unplug") return simple(TUnitCommand::Unplug);
  if (verb == "replug") return simple(TUnitCommand::Replug);
  if (verb == "help") return simple(TUnitCommand::Help);
  if (verb == "quit") return simple(TUnitCommand::Quit);
  if (verb == "silent") {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off"))
      return text::Failure("silent takes on or off");
    TUnitCommand command;
    command.Kind = TUnitCommand::Silent;
    command.On = words[1] == "on";
    return command;
  }
  if (verb == "stopafter") return CountFrom(words, TUnitCommand::StopAfter, kImageSize);
  if (verb == "noise") return CountFrom(words, TUnitCommand::Noise, 100000);
  if (verb == "flood") return CountFrom(words, TUnitCommand::Flood, 86400);
  if (verb == "slow") return CountFrom(words, TUnitCommand::Slow, 60000);
  return text::Failure("unknown command: " + std::string(verb) + " (try help)");
}

}  // namespace kalmir::unitsim
