// The statistics of a call log (exchange/call_stats.h) written out:
//
//   text  bar charts for the terminal, one block per count, bars scaled to the largest value
//         of their block, in Unicode blocks or in '#' (exchange/text_bar.h); UTF-8, for the
//         caller to convert to the terminal's character set
//   csv   one table section,key,calls,name (RFC 4180, UTF-8), a row per figure:
//           calls,all,N,  numbers,distinct,N,  month,Jan..Dec,N,  weekday,Mon..Sun,N,
//           hour,00..23,N,  undated,all,N,  untimed,all,N,  identified,full|partial|none,N,
//           top,<number>,N,<name>
//   json  one object: {"calls":N,"numbers":N,"undated":N,"untimed":N,"per_month":[12],
//         "per_weekday":[7],"per_hour":[24],"identified":{"full":N,"partial":N,"none":N},
//         "top":[{"number":"…","calls":N,"name":"…" or null}]}
//
// Names come from the phone book, so they may hold any byte: the text form shows control
// characters as spaces, the csv and json forms escape them as their formats do.
#pragma once

#include <string>

#include "exchange/call_stats.h"

namespace kalmir {

std::string StatsText(const TCallStats& stats, bool unicode);
std::string StatsCsv(const TCallStats& stats);
std::string StatsJson(const TCallStats& stats);

// A phone book comment (cp866) as UTF-8 for the terminal or a picture: control characters
// become spaces, so a comment can carry no escape sequence and no line break.
std::string ShownName(std::string_view cp866);

}  // namespace kalmir
