#include "exchange/exchange_console.h"

#include <unistd.h>

#include "platform/runtime/console.h"
#include "platform/runtime/run_error.h"
#include "text/charset.h"
#include "text/cp866.h"

namespace kalmir {

bool TExchangeConsole::Utf8() const { return text::IsUtf8Name(Charset); }

TExchangeConsole StandardConsole() {
  TExchangeConsole console;
  console.ErrIsTerminal = isatty(STDERR_FILENO) == 1;
  console.Charset = platform::TerminalCharset();
  return console;
}

std::string ForTerminal(const TExchangeConsole& console, std::string_view utf8) {
  if (console.Utf8()) return std::string(utf8);
  // The program's other texts reach such a terminal through code page 866 too.
  return text::Cp866ToCharset(text::Cp866FromUtf8(utf8), console.Charset);
}

int Fail(const TExchangeConsole& console, int code, std::string_view utf8_message) {
  std::string line = "kalmir: ";
  line += utf8_message;
  line += '\n';
  const std::string text = ForTerminal(console, line);
  std::fwrite(text.data(), 1, text.size(), console.Err);
  std::fflush(console.Err);
  return code;
}

}  // namespace kalmir
