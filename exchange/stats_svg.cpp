#include "exchange/stats_svg.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "exchange/stats_report.h"
#include "formats/book_form.h"
#include "text/markup.h"

namespace kalmir {

namespace {

constexpr int kWidth = 960;
constexpr int kMargin = 24;
constexpr int kChartHeight = 150;
constexpr int kRowHeight = 22;

void Text(std::string& out, double x, double y, std::string_view text, const char* anchor = "start",
          const char* style = "") {
  char head[160];
  std::snprintf(head, sizeof head, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\"%s>", x, y,
                anchor, style);
  out += head;
  text::AppendMarkup(out, text);
  out += "</text>\n";
}

void Rect(std::string& out, double x, double y, double w, double h, const char* fill) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>\n", x, y,
                w, h, fill);
  out += buf;
}

// How titles and figures look: in a file by the picture's own style sheet; in a page by
// attributes alone, since a style element there would reach the page's own elements and a
// strict Content-Security-Policy refuses it.
struct TLook {
  const char* Title;
  const char* Figure;
};
constexpr TLook kFileLook{" class=\"title\"", " class=\"figure\""};
constexpr TLook kPageLook{" font-size=\"15\" font-weight=\"bold\"", " font-size=\"11\""};

// A chart of upright bars in the box from (x, y) of width w: its title, then the bars with
// their figures above and their labels below, and under them the note, if any, of the calls
// the chart leaves out.
void Columns(std::string& out, const TLook& look, int x, int y, int w, std::string_view title,
             const std::vector<std::string>& labels, std::span<const std::int64_t> values,
             const char* fill, std::string_view note = {}) {
  Text(out, x, y + 14, title, "start", look.Title);
  const std::int64_t most =
      std::max<std::int64_t>(1, *std::max_element(values.begin(), values.end()));
  const double slot = static_cast<double>(w) / static_cast<double>(values.size());
  const double base = y + 40 + kChartHeight;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double h = kChartHeight * static_cast<double>(values[i]) / static_cast<double>(most);
    const double bx = x + slot * static_cast<double>(i);
    Rect(out, bx + slot * 0.1, base - h, slot * 0.8, h, fill);
    if (values[i] > 0)
      Text(out, bx + slot / 2, base - h - 3, std::to_string(values[i]), "middle", look.Figure);
    Text(out, bx + slot / 2, base + 14, labels[i], "middle");
  }
  if (!note.empty()) Text(out, x, base + 32, note, "start", look.Figure);
  char axis[160];
  std::snprintf(axis, sizeof axis,
                "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#888\"/>\n", x, base,
                x + w, base);
  out += axis;
}

struct TRow {
  std::string Label;
  std::int64_t Value;
  std::string Note;  // after the figure
  const char* Fill;
};

// A chart of lying bars, one row each: labels on the left in label_width, and room for the
// figure and its note after the longest bar in note_width.
int Rows(std::string& out, const TLook& look, int x, int y, int w, int label_width, int note_width,
         std::string_view title, const std::vector<TRow>& rows) {
  Text(out, x, y + 14, title, "start", look.Title);
  std::int64_t most = 1;
  for (const TRow& r : rows) most = std::max(most, r.Value);
  const int barWidth = w - label_width - note_width;
  int ry = y + 28;
  for (const TRow& r : rows) {
    Text(out, x, ry + 14, r.Label);
    const double bw = barWidth * static_cast<double>(r.Value) / static_cast<double>(most);
    Rect(out, x + label_width, ry + 3, bw, kRowHeight - 6, r.Fill);
    Text(out, x + label_width + bw + 6, ry + 15,
         std::to_string(r.Value) + (r.Note.empty() ? "" : "  " + r.Note), "start", look.Figure);
    ry += kRowHeight;
  }
  return ry;
}

std::string DateText(const TLocalDate& date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", date.Day, date.Month, date.Year);
  return buf;
}

// What the dates of the counted calls cover, and what they leave out: the unit keeps no year,
// so the years are inferred, and a call of no calendar day is in no month or day of the week.
std::string CoverText(const TCallStats& stats) {
  std::string text = stats.First ? "с " + DateText(*stats.First) + " по " + DateText(*stats.Last) +
                                       " (год выведен: АОН его не хранит)"
                                 : "календарных дат нет";
  if (stats.Undated > 0) text += "; без календарной даты: " + std::to_string(stats.Undated);
  return text;
}

// The note of a chart that leaves count calls out, or none.
std::string LeftOut(std::string_view what, std::int64_t count) {
  return count > 0 ? "не вошли " + std::string(what) + ": " + std::to_string(count) : std::string();
}

std::string Percent(std::int64_t part, std::int64_t whole) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%",
                whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
  return buf;
}

}  // namespace

std::string StatsSvg(const TCallStats& stats, TSvgUse use) {
  const bool file = use == TSvgUse::File;
  const TLook& look = file ? kFileLook : kPageLook;
  const int half = (kWidth - 3 * kMargin) / 2;
  // Room below a chart's labels before the next chart's title.
  const int panel = kChartHeight + 86;
  const int rowsPanel = 48;  // a chart of rows: its title, and the space after it
  const int height =
      kMargin + 60 + 2 * panel + rowsPanel + 3 * kRowHeight +
      (stats.Top.empty() ? 0 : rowsPanel + static_cast<int>(stats.Top.size()) * kRowHeight) +
      kMargin;

  std::string out;
  char size[64] = "";
  if (file) std::snprintf(size, sizeof size, " width=\"%d\" height=\"%d\"", kWidth, height);
  char head[400];
  std::snprintf(head, sizeof head,
                "%s<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"%s viewBox=\"0 0 %d "
                "%d\" font-family=\"sans-serif\" font-size=\"12\"%s>\n",
                file ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" : "", size, kWidth, height,
                file ? "" : " fill=\"currentColor\" role=\"img\"");
  out += head;
  out += "<title>KALMIR: статистика звонков</title>\n";
  if (file) {
    out +=
        "<style>.title{font-size:15px;font-weight:bold}.figure{font-size:11px;fill:#333}"
        "</style>\n";
    Rect(out, 0, 0, kWidth, height, "#ffffff");
  }
  Text(out, kMargin, kMargin + 16,
       "Звонков: " + std::to_string(stats.Calls) +
           ", номеров: " + std::to_string(stats.DistinctNumbers),
       "start", " font-size=\"18\" font-weight=\"bold\"");
  Text(out, kMargin, kMargin + 38, CoverText(stats), "start", look.Figure);

  int y = kMargin + 60;
  const std::string undated = LeftOut("звонки без календарной даты", stats.Undated);
  Columns(out, look, kMargin, y, half, "Звонки по месяцам (любого года: АОН не хранит год)",
          std::vector<std::string>(std::begin(kMonthNamesRu), std::end(kMonthNamesRu)),
          stats.PerMonth, "#4e79a7", undated);
  Columns(out, look, 2 * kMargin + half, y, half, "Звонки по дням недели",
          std::vector<std::string>(std::begin(kWeekdayNamesRu), std::end(kWeekdayNamesRu)),
          stats.PerWeekday, "#f28e2b", undated);
  y += panel;
  std::vector<std::string> hours;
  for (int h = 0; h < 24; ++h) hours.push_back(std::to_string(h));
  Columns(out, look, kMargin, y, kWidth - 2 * kMargin, "Звонки по часам суток", hours,
          stats.PerHour, "#59a14f", LeftOut("звонки без верного времени", stats.Untimed));
  y += panel;

  y = 20 +
      Rows(
          out, look, kMargin, y, kWidth - 2 * kMargin, 80, 160, "Как АОН разобрал номера",
          {{"полностью", stats.Identified[0], Percent(stats.Identified[0], stats.Calls), "#59a14f"},
           {"частично", stats.Identified[1], Percent(stats.Identified[1], stats.Calls), "#edc948"},
           {"никак", stats.Identified[2], Percent(stats.Identified[2], stats.Calls), "#e15759"}});
  std::vector<TRow> top;
  for (const TNumberCalls& t : stats.Top)
    top.push_back(
        {ShownName(ExportedPhone(t.Number)), t.Calls, t.Name ? ShownName(*t.Name) : "", "#76b7b2"});
  // A name may be 39 characters long: room for it after the bars.
  if (!top.empty())
    Rows(out, look, kMargin, y, kWidth - 2 * kMargin, 80, 340, "Самые частые номера", top);
  out += "</svg>\n";
  return out;
}

}  // namespace kalmir
