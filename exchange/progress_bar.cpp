#include "exchange/progress_bar.h"

#include <cstdio>

#include "exchange/text_bar.h"

namespace kalmir {

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

TProgressBar::TProgressBar(const TExchangeConsole& console, std::string what, std::int64_t total)
    : Console(console),
      What(std::move(what)),
      Total(total),
      Active(console.ErrIsTerminal && !console.Quiet && total > kProgressFrom) {
  if (Active) Draw(0);
}

TProgressBar::~TProgressBar() { Finish(); }

void TProgressBar::Update(std::int64_t done) {
  if (!Active) return;
  const int percent = static_cast<int>(done * 100 / Total);
  if (percent == LastPercent) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - LastDrawn < kRedrawEvery && percent < 100) return;
  Draw(done);
}

void TProgressBar::Draw(std::int64_t done) {
  LastPercent = static_cast<int>(done * 100 / Total);
  LastDrawn = std::chrono::steady_clock::now();
  std::string line = "\r" + What + " [";
  AppendTextBar(line, static_cast<double>(done) / static_cast<double>(Total), kBarWidth,
                Console.Utf8());
  char tail[64];
  std::snprintf(tail, sizeof tail, "] %3d%%  %lld of %lld", LastPercent,
                static_cast<long long>(done), static_cast<long long>(Total));
  line += tail;
  std::fputs(line.c_str(), Console.Err);
  std::fflush(Console.Err);
}

void TProgressBar::Finish() {
  if (!Active) return;
  Active = false;
  // Back to the start of the line and clear it ("\033[K"), so the prompt comes back clean.
  std::fputs("\r\033[K", Console.Err);
  std::fflush(Console.Err);
}

}  // namespace kalmir
