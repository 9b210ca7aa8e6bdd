// The part the fuzz targets of the import readers share: a text read into phone book entries
// with every entry and refusal checked against what the book can hold.
#pragma once

#include <cstdlib>
#include <string_view>

#include "formats/book_import.h"

namespace kalmir::testing {

inline void ReadBookTextChecked(std::string_view text, const TBookImportOptions& options) {
  ReadBookText(
      text, options,
      [](TImportedEntry&& e) {
        if (e.Phone.size() != kBookPhoneLength || e.Comment.empty() ||
            e.Comment.size() > kBookCommentLength || e.Line < 1)
          std::abort();
      },
      [](const TFormatError& e) {
        if (e.Message.empty()) std::abort();
      });
}

}  // namespace kalmir::testing
