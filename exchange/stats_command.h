// The statistics of a data folder's call log (exchange/call_stats.h): drawn as text on Out,
// or written as plain figures (csv, json) there, and/or drawn as one SVG picture into a file
// written crash-safe. PNG is not drawn: no library of the system draws it without pulling in
// a graphics stack, and any SVG viewer or converter (rsvg-convert) turns the SVG into one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "exchange/call_stats.h"
#include "exchange/exchange_console.h"
#include "formats/call_date.h"

namespace kalmir {

enum class TStatsFormat { Text, Csv, Json };

struct TStatsOptions {
  std::string Folder;
  std::size_t Top = 10;
  // What goes to Out: the form asked for; none when only a picture was asked for.
  std::optional<TStatsFormat> Format = TStatsFormat::Text;
  std::string Plot;                 // the SVG file to write, or empty
  std::optional<TLocalDate> Today;  // empty: the local date now
  TStatsRange Range;                // the days counted; none given: every call
};

int ShowStats(const TStatsOptions& options, const TExchangeConsole& console);

}  // namespace kalmir
