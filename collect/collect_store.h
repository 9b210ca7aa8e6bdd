// The collector's folder: each line's calls, as they come from the units over MQTT, kept in a
// data folder of its own under DIR/lines/<code>/, <code> being the line's label under
// text::LabelCode (never the raw label, so no label names a path).
//
//   DIR/kalmir.cfg, DIR/KALMIR.BOO     the settings and the one phone book of every line
//   DIR/lines/<code>/KALMIR.OPS        the line's call log: the two leading records, then the
//                                      calls oldest first, whole records only
//   DIR/lines/<code>/kalmir.cfg        settings naming the book of DIR ("../../" before a
//                                      relative name); no port: no unit is attached here
//   DIR/lines/<code>/kalmir.conf       unit = none and line = <label> (collect/line_config.h)
//   DIR/lines/<code>/collect.last      "<stamp>:<record>\n" for each of the unit's last eight
//                                      logs, the current one last: the last call taken of
//                                      each, replaced only once those calls are durable
//   DIR/lines/<code>/collect.journal   "<index> <stamp>:<record>\n" for each call written since
//                                      collect.last was replaced, each before its call: the
//                                      ids of calls a collector killed before its flush took
//
// A call message is the outlets' JSON (outlets/outlet_call.h) with its "id":
// "<unit>:<stamp>:<record>". The unit is the folder. A call of a known stamp with a record
// not above the last one taken of that log has been taken already (a delivery repeated after a
// lost acknowledgement, a queue sent again, also one of an earlier log after the new one
// began) and is dropped; an unknown stamp is a log started afresh and is taken, and from then
// on its records count. A message without an id, or whose unit is
// not the code of any label, is dropped, with a log line the first time for each reason.
//
// Take writes the call to its line's log at once, whole (a record that fails to go in is cut
// away again and the call is lost, logged): libmosquitto acknowledges a message before it hands
// it over, so only a call written while it is handled outlives a collector killed right after.
// Flush ends a batch of messages: per line, one fdatasync of what the batch wrote, then the
// side file. New lines beyond MaxLines (those already under DIR/lines count) are refused with
// one log line per unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "models/calllog/call_record.h"

namespace kalmir {

// What the collector takes of one call message.
struct TCollectedCall {
  std::string Unit;  // the line's label code
  std::uint64_t Stamp = 0;
  std::int64_t Record = 0;
  TCallRecord Call;
};

// The call of a message, or why it is none.
std::optional<TCollectedCall> ParseCallMessage(std::string_view json, std::string& why);

class TCollectStore {
 public:
  using TLog = std::function<void(std::string_view line)>;

  // dir holds kalmir.cfg (whose book the lines' settings name) and gets lines/ if missing.
  TCollectStore(std::string dir, std::size_t maxLines, TLog log);
  ~TCollectStore();
  TCollectStore(const TCollectStore&) = delete;
  TCollectStore& operator=(const TCollectStore&) = delete;

  // Why the folder cannot be used (no kalmir.cfg, lines/ not a folder); empty when it can.
  std::string Problem() const { return Problem_; }

  // Told of each call once it is in its line's log (written; durable at the next Flush): the
  // line's label code, the call, and its record number there (TCallLogFile's count: the first
  // call is kFirstCallRecord).
  using TAppended =
      std::function<void(const std::string& unit, const TCallRecord& call, std::int64_t record)>;
  void OnAppended(TAppended appended);

  void Take(std::string_view payload);
  void Flush();

  std::size_t Lines() const { return Known_; }
  // Calls appended and repeats dropped since the start.
  std::uint64_t Appended() const { return Appended_; }
  std::uint64_t Repeats() const { return Repeats_; }

 private:
  struct TLine;
  TLine* LineOf(const std::string& unit);
  void ReplaceLast(TLine& line);

  std::string Dir_;
  std::size_t MaxLines_;
  TLog Log_;
  TAppended AppendedHook_;
  std::string Problem_;
  std::string BookName_;  // as the lines' settings name it
  std::map<std::string, std::unique_ptr<TLine>> Lines_;
  std::set<std::string> Refused_;
  std::set<std::string> Unreadable_;  // the reasons logged: each once, however often it comes
  std::vector<TLine*> Dirty_;
  std::size_t Known_ = 0;  // line folders there are
  std::uint64_t Appended_ = 0;
  std::uint64_t Repeats_ = 0;
};

}  // namespace kalmir
