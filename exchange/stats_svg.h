// The statistics of a call log (exchange/call_stats.h) as one SVG 1.1 picture, written
// directly: the calls per month and per day of the week side by side, the calls per hour of
// the day below them, and at the bottom how well the unit made the numbers out beside the
// most frequent numbers with their names. Bars are scaled to the largest value of their
// chart and carry their figures. As the text report does, the picture says that the unit keeps
// no year (the years of its dates are inferred, the months are of any year) and counts under
// each chart the calls it leaves out: those without a calendar date under the month and
// weekday charts, those without a valid time under the hours. Its <title> names it for a
// screen reader and a browser's tab. UTF-8; every text is escaped for XML.
//
// A file is a standalone picture on white. In a page (HTML5, inline) the picture has no XML
// declaration and no style sheet or background of its own: its texts take the page's colour
// (dark mode included), it takes the width of its box at its own proportions (a viewBox and
// no size), and it needs no inline style, which a strict Content-Security-Policy refuses.
#pragma once

#include <string>

#include "exchange/call_stats.h"

namespace kalmir {

enum class TSvgUse { File, InPage };

std::string StatsSvg(const TCallStats& stats, TSvgUse use = TSvgUse::File);

}  // namespace kalmir
