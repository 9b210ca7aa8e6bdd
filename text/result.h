// The one result type of the floors above the kIo numbers: a value, or the error that stopped
// it. Nothing that returns it throws across its boundary or stops the program; a failure is a
// message for the user and, where the failure sits in a text, the line it sits on. Messages
// name what is wrong in the user's terms; whoever shows them puts the file name in front
// unless the error type names the file itself.
//
// Which shape each floor uses:
//   platform, tv, models
//       a file or device operation gives a kIo number of platform/runtime/run_error.h (kIoOk
//       is success), handed up as it is or to the run-time stop, the one place that ends the
//       program on one; a structure that carries one (a replacement's TReplaceResult, a
//       settings read) adds only what its caller needs to tell the cases apart. A check whose
//       answer is a reason in words (trusted files, secret files) returns the result type.
//   text, formats, outlets, outlets/calls, exchange, service, tools, app
//       TResult<T> for a value, TStatus ("done", TDone) when there is none, both with
//       TFormatError. A floor whose callers need more than a message and a line names its own
//       error type as the second parameter: kalmir.conf's TConfigError (file, line, key,
//       untrusted), the help compiler's list of every error of a source.
// A value that may be absent without anything being wrong stays a std::optional; a command
// of the program ends with its exit code after its message is out.
#pragma once

#include <string>
#include <type_traits>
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

// The value of a step that yields nothing but its success.
struct TDone {
  bool operator==(const TDone&) const = default;
};

// A value or the error that stopped it.
template <typename T, typename E = TFormatError>
class [[nodiscard]] TResult {
  static_assert(!std::is_same_v<T, E>, "a value and an error must be told apart by their type");

 public:
  // Done, for a result without a value: `return {};`.
  TResult() requires std::is_same_v<T, TDone> : State(TDone{}) {}
  TResult(T value) : State(std::in_place_index<0>, std::move(value)) {}
  TResult(E error) : State(std::in_place_index<1>, std::move(error)) {}

  bool Ok() const { return State.index() == 0; }
  explicit operator bool() const { return Ok(); }

  // Only when Ok().
  const T& Value() const& { return std::get<0>(State); }
  T& Value() & { return std::get<0>(State); }
  T&& Value() && { return std::get<0>(std::move(State)); }
  const T& operator*() const& { return Value(); }
  T& operator*() & { return Value(); }
  T&& operator*() && { return std::move(*this).Value(); }
  const T* operator->() const { return &Value(); }
  T* operator->() { return &Value(); }
  // Only when !Ok().
  const E& Error() const& { return std::get<1>(State); }
  E&& Error() && { return std::get<1>(std::move(State)); }

 private:
  std::variant<T, E> State;
};

// "Done or why not", for a step that has no value to give.
template <typename E = TFormatError>
using TStatusOf = TResult<TDone, E>;
using TStatus = TStatusOf<>;

// A plain message, no line: `return text::Failure("no such key");`.
inline TFormatError Failure(std::string message) { return TFormatError{std::move(message)}; }

}  // namespace text
