// The error value of every reader and checker of outside text, and the result type the floors
// above return: nothing that returns it throws across its boundary or stops the program; a
// failure is a message for the user and, where the failure sits in a text, the line it sits
// on. Messages name what is wrong in the user's terms; whoever shows them puts the file name
// in front.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace text {

struct TFormatError {
  std::string Message;
  int Line = 0;  // 1-based line of the text; 0 when the failure belongs to no line

  // "line 12: <message>", or the message alone.
  std::string Text() const {
    return Line > 0 ? "line " + std::to_string(Line) + ": " + Message : Message;
  }
};

// A value or the error that stopped it.
template <typename T>
class TResult {
 public:
  TResult(T value) : State(std::move(value)) {}
  TResult(TFormatError error) : State(std::move(error)) {}

  bool Ok() const { return State.index() == 0; }
  explicit operator bool() const { return Ok(); }

  // Only when Ok().
  const T& Value() const& { return std::get<0>(State); }
  T& Value() & { return std::get<0>(State); }
  T&& Value() && { return std::get<0>(std::move(State)); }
  // Only when !Ok().
  const TFormatError& Error() const { return std::get<1>(State); }

 private:
  std::variant<T, TFormatError> State;
};

}  // namespace text
