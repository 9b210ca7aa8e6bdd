// A call as the formats take it: the stored bytes of its four fields, the phone book's comment
// for its number and the label of the line it came in on. The fields are views; the caller
// keeps the bytes alive while a writer runs. Nothing here is trusted: a record read from a
// file may hold any bytes, and every writer keeps its own output well-formed whatever the
// fields hold.
#pragma once

#include <optional>
#include <string_view>

namespace kalmir {

struct TCallFields {
  std::string_view Number;    // cp866, as stored: "-" stands for a digit not identified
  std::string_view Category;  // cp866, as stored
  std::string_view Date;      // "DD.MM" as stored
  std::string_view Time;      // "HH:MM" as stored
  // The phone book comment (cp866) for the number, or nothing when the number is not in the
  // book. A comment of spaces only (the book keeps " " for an empty comment) counts as none.
  std::optional<std::string_view> Comment;
  std::string_view Line = "-";  // UTF-8, the line label of the configuration
};

// The comment as a name: nothing when there is none or it is blank.
inline std::optional<std::string_view> NameOf(const TCallFields& call) {
  if (!call.Comment || call.Comment->find_first_not_of(' ') == std::string_view::npos)
    return std::nullopt;
  return call.Comment;
}

}  // namespace kalmir
