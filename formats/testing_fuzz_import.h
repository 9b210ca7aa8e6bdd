// The part the fuzz targets of the import readers share: a text read into phone book entries
// with every entry and refusal checked against what the book can hold, and read once more in
// pieces (cut in the middle of anything: a quoted field, a CRLF, a folded line), which must
// give the same entries, refusals and outcome in the same order.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "formats/book_import.h"

namespace kalmir::testing {

inline void ReadBookTextChecked(std::string_view text, const TBookImportOptions& options) {
  std::vector<std::string> whole, pieces;
  const auto accept = [](std::vector<std::string>& seen) {
    return [&seen](TImportedEntry&& e) {
      if (e.Phone.size() != kBookPhoneLength || e.Comment.empty() ||
          e.Comment.size() > kBookCommentLength || e.Line < 1)
        std::abort();
      seen.push_back(e.Phone + "|" + e.Comment + "|" + std::to_string(e.Line));
    };
  };
  const auto refuse = [](std::vector<std::string>& seen) {
    return [&seen](const text::TFormatError& e) {
      if (e.Message.empty()) std::abort();
      seen.push_back(e.Text());
    };
  };
  const auto read = ReadBookText(text, options, accept(whole), refuse(whole));
  whole.push_back(read ? "ok" : read.Error().Text());

  TBookTextReader reader(options, accept(pieces), refuse(pieces));
  const std::size_t step = text.size() / 3 + 1;
  for (std::size_t at = 0; at < text.size(); at += step)
    if (!reader.Feed(text.substr(at, step))) break;
  const auto again = reader.Finish();
  pieces.push_back(again ? "ok" : again.Error().Text());
  if (pieces != whole) std::abort();
}

}  // namespace kalmir::testing
