// The text field of the program's files: one length byte, then a fixed number of character
// bytes (cp866), N + 1 bytes in all. The call record and the phone book record are built of
// these, so the type lies in memory exactly as the field lies in the file and whole records
// are copied to and from disk as they stand.
//
// Files come from outside, so the length byte is never trusted beyond the field: every reader
// sees at most N characters, whatever the byte says. Bytes after the characters in use carry
// no meaning; Assign clears them so that what the program writes is fully defined.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kalmir {

template <std::size_t N>
class TCountedString {
  static_assert(N >= 1 && N <= 255, "a length byte counts up to 255 characters");

 public:
  static constexpr std::size_t Capacity = N;

  TCountedString() = default;
  explicit TCountedString(std::string_view text) { Assign(text); }

  // The characters in use, at most N.
  std::size_t Size() const { return std::min<std::size_t>(Length, N); }
  std::string_view View() const { return std::string_view(Chars, Size()); }
  std::string Str() const { return std::string(View()); }

  // Takes the first N characters of text.
  void Assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    Length = static_cast<std::uint8_t>(n);
    std::memcpy(Chars, text.data(), n);
    std::memset(Chars + n, 0, N - n);
  }

  // The length byte as stored, which a file may set beyond N.
  std::uint8_t RawLength() const { return Length; }

  // Equal when the characters in use are, as the strings are compared everywhere.
  friend bool operator==(const TCountedString& a, const TCountedString& b) {
    return a.View() == b.View();
  }

 private:
  std::uint8_t Length = 0;
  char Chars[N] = {};
};

}  // namespace kalmir
