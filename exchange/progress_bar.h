// The progress of a long pass on standard error, while it is a terminal (and not -q): one line
// redrawn in place, "export calls [█████▌        ]  41%  410000 of 1000000", taken away at the end
// so that nothing of it stays in the terminal's text. Only for passes of more than kProgressFrom
// items; a shorter one ends before anybody would look.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "exchange/exchange_console.h"

namespace kalmir {

inline constexpr std::int64_t kProgressFrom = 100'000;

class TProgressBar {
 public:
  TProgressBar(const TExchangeConsole& console, std::string what, std::int64_t total);
  ~TProgressBar();  // Finish

  bool Shown() const { return Active; }
  // Redraws when the whole percent has changed, at most ten times a second.
  void Update(std::int64_t done);
  // Takes the line away.
  void Finish();

 private:
  void Draw(std::int64_t done);

  const TExchangeConsole& Console;
  std::string What;
  std::int64_t Total;
  bool Active;
  int LastPercent = -1;
  std::chrono::steady_clock::time_point LastDrawn;
};

}  // namespace kalmir
