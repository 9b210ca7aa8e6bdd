#include "tv/controls/static_text.h"

#include <utility>

namespace tv {

namespace {
constexpr std::string_view kStaticTextPalette{"\x06", 1};
constexpr char kLineBreak = '\x0D';
constexpr char kCentre = '\x03';
}  // namespace

TStaticText::TStaticText(const TRect& bounds, std::string_view text) : TView(bounds), Text(text) {
  GrowMode |= gfGrowHiX;
  EventMask = 0;
}

TPalette TStaticText::GetPalette() const { return kStaticTextPalette; }

std::vector<std::string> TStaticText::Layout(std::string_view text, int width) {
  std::vector<std::string> rows;
  if (width <= 0) return rows;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(kLineBreak, start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    bool centre = false;
    if (!line.empty() && line.front() == kCentre) {
      centre = true;
      line.remove_prefix(1);
    }
    const std::size_t w = static_cast<std::size_t>(width);
    do {
      std::size_t take = line.size();
      const bool wrap = line.size() > w;
      if (wrap) {
        // Break at the last blank that keeps the row within the width.
        const std::size_t blank = line.rfind(' ', w);
        take = blank == std::string_view::npos || blank == 0 ? w : blank;
      }
      std::string row(line.substr(0, take));
      line.remove_prefix(take);
      // The blanks at a break belong to neither row.
      if (wrap) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      }
      if (centre) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        row.insert(0, (w - row.size()) / 2, ' ');
      }
      rows.push_back(std::move(row));
    } while (!line.empty());
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return rows;
}

void TStaticText::Draw() {
  const uint8_t color = MapColor(1);
  const std::vector<std::string> rows = Layout(GetText(), Size.X);
  for (int y = 0; y < Size.Y; ++y) {
    TDrawBuffer b;
    b.MoveChar(0, ' ', color, Size.X);
    if (y < static_cast<int>(rows.size()))
      b.MoveStr(0, rows[static_cast<std::size_t>(y)].substr(0, static_cast<std::size_t>(Size.X)),
                color);
    WriteLine(0, y, Size.X, 1, b);
  }
}

}  // namespace tv
