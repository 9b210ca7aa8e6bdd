// A small JSON writer (RFC 8259) that appends to a string the caller owns and flushes as it
// likes, so a long export costs no allocation per value once the string has grown.
//
// Strings: '"' and '\' are escaped, the controls below U+0020 as \b \f \n \r \t or \u00XX,
// and U+2028, U+2029 as \u2028, \u2029 (valid JSON, and safe where JSON is read as
// JavaScript). Broken UTF-8 becomes U+FFFD, so the output is always valid UTF-8. Numbers:
// integers as they are; doubles in their shortest exact form, and null when not finite.
//
// The writer places the commas and colons; the caller keeps the nesting right (a key before
// every value in an object, every container closed). Nesting deeper than 64 is not kept
// track of.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace kalmir {

void AppendJsonString(std::string& out, std::string_view utf8);
void AppendJsonStringCp866(std::string& out, std::string_view cp866);

class TJsonWriter {
 public:
  explicit TJsonWriter(std::string& out) : Out(out) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view utf8);

  void String(std::string_view utf8);
  void StringCp866(std::string_view cp866);
  void Int(std::int64_t value);
  void Double(double value);
  void Bool(bool value);
  void Null();

  // Key and value in one.
  template <typename T>
  void Field(std::string_view key, const T& value);

 private:
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);

  std::string& Out;
  std::uint64_t HasItems = 0;  // bit d: the container at depth d has an item already
  int Depth = 0;
  bool AfterKey = false;
};

template <typename T>
void TJsonWriter::Field(std::string_view key, const T& value) {
  Key(key);
  if constexpr (std::is_same_v<T, bool>)
    Bool(value);
  else if constexpr (std::is_integral_v<T>)
    Int(value);
  else if constexpr (std::is_floating_point_v<T>)
    Double(value);
  else
    String(value);
}

}  // namespace kalmir
