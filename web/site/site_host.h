// What the owner of the web page (the service, or the terminal program when no service runs, or
// a collector over its lines) gives the site: where the data files are, the callers' names,
// how the unit and the outlets are doing, and a way to fetch. The site keeps no state of the
// owner's; it asks through these at each request, so a settings change (another phone book, a
// reload) is seen at once.
//
// Every function runs on the owner's event loop, from inside a request or an event.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/call_date.h"
#include "models/calllog/call_record.h"
#include "models/phonebook/book_file.h"

namespace kalmir {

// How the owner is doing, for /status and /api/status. Texts are UTF-8 and free of control
// characters, as the owner logs them; the site escapes them for the page all the same.
struct TSiteStatus {
  std::string Owner;    // "kalmir serve" or the terminal program
  std::string Version;  // the program's version
  std::string Device;   // the unit's serial device; empty when none is set
  bool PortOpen = false;
  std::vector<std::string> PortReasons;  // why the port is not held, one line each
  std::time_t Since = 0;                 // when the owner started; 0: unknown
  std::time_t FetchAt = 0;               // when the last fetch ended; 0: none yet
  std::string FetchResult;               // "decoded", "sum-failed", "link-failed"; empty: none
  int FetchNewCalls = 0;
  std::string Line;  // the line label of kalmir.conf
  struct TOutlet {
    std::string Name;   // "ncid", "mqtt", "hook", "http"
    std::string Where;  // its address, broker or program
    std::string State;  // a short phrase: "listening, 2 clients", "connected", ...
  };
  std::vector<TOutlet> Outlets;
  // A collector's (no port, no fetch) and its lines, in code order: the site fills them from
  // the logs.
  bool Collector = false;
  struct TLineState {
    std::string Code, Label;  // Label UTF-8
    std::int64_t Calls = 0;
    std::optional<TCallRecord> Last;
  };
  std::vector<TLineState> Lines;
};

// One line of a collector's folder (exchange/line_logs.h).
struct TSiteLine {
  std::string Code;         // text::LabelCode of the label: the line's name in URLs and JSON
  std::string Label;        // UTF-8
  std::string CallLogPath;  // its KALMIR.OPS, read only
};

// The outcome of a fetch the page asked for.
struct TSiteFetch {
  bool Ran = false;    // false: nothing to fetch from (no port) or given up
  std::string Result;  // as TSiteStatus::FetchResult
  int NewCalls = 0;
};

struct TSiteHost {
  std::string Version;  // the program's, for the pages' foot
  // The call log file, read only.
  std::string CallLogPath = "KALMIR.OPS";
  // The phone book file the settings name now, under their bound.
  std::function<TBookFileName()> Book;
  // The caller's name (the phone book comment, cp866) of a number, or empty: the owner's book
  // as its call log shows it (the service's file, the terminal program's book in memory).
  std::function<std::string(std::string_view number)> NameFor;
  // The line label of the calls (UTF-8).
  std::function<std::string()> Line = [] { return std::string("-"); };
  std::function<TSiteStatus()> Status;
  // Fetches from the unit as F4 does and calls done once with the outcome (at once or later
  // from the loop). Empty: the owner cannot fetch.
  std::function<void(std::function<void(TSiteFetch)> done)> Fetch;
  // A collector's lines, asked at each request. Set: the site is in lines mode, over the calls
  // of every line merged (CallLogPath and Line unused); unset: over the one call log.
  std::function<std::vector<TSiteLine>()> Lines;
  // Today's local date, for the year of a stored date.
  std::function<TLocalDate()> Today = [] { return LocalDateOf(std::time(nullptr)); };
};

}  // namespace kalmir
