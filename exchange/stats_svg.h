// The statistics of a call log (exchange/call_stats.h) as one SVG 1.1 picture, written
// directly: the calls per month and per day of the week side by side, the calls per hour of
// the day below them, and at the bottom how well the unit made the numbers out beside the
// most frequent numbers with their names. Bars are scaled to the largest value of their
// chart and carry their figures. UTF-8; every text is escaped for XML.
#pragma once

#include <string>

#include "exchange/call_stats.h"

namespace kalmir {

std::string StatsSvg(const TCallStats& stats);

}  // namespace kalmir
