#include "exchange/stats_report.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "exchange/text_bar.h"
#include "formats/book_form.h"
#include "formats/csv_writer.h"
#include "formats/json_writer.h"
#include "text/cp866.h"
#include "text/utf8.h"

namespace kalmir {

namespace {

constexpr int kBarWidth = 40;
constexpr const char* kIdentifiedKeys[3] = {"full", "partial", "none"};
constexpr const char* kIdentifiedLabels[3] = {"in full", "in part", "not at all"};

std::int64_t MaxOf(std::span<const std::int64_t> values) {
  std::int64_t most = 0;
  for (std::int64_t v : values) most = std::max(most, v);
  return most;
}

int DigitsOf(std::int64_t value) { return static_cast<int>(std::to_string(value).size()); }

std::string Padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

// One row of a chart: "  label  bar  count", and the share of the total where asked.
void AppendRow(std::string& out, std::string_view label, std::size_t label_width,
               std::int64_t value, std::int64_t most, int digits, bool unicode,
               std::int64_t total = -1) {
  out += "  ";
  out += Padded(label, label_width);
  out += "  ";
  AppendTextBar(out, most > 0 ? static_cast<double>(value) / static_cast<double>(most) : 0,
                kBarWidth, unicode);
  char figure[64];
  std::snprintf(figure, sizeof figure, " %*lld", digits, static_cast<long long>(value));
  out += figure;
  if (total > 0) {
    std::snprintf(figure, sizeof figure, "  %5.1f%%",
                  100.0 * static_cast<double>(value) / static_cast<double>(total));
    out += figure;
  }
  out += '\n';
}

std::string TwoDigits(int value) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02d", value);
  return buf;
}

}  // namespace

std::string ShownName(std::string_view cp866) {
  std::string out;
  text::AppendUtf8FromCp866(out, text::WithoutControls(cp866, ' '));
  return out;
}

std::string StatsText(const TCallStats& stats, bool unicode) {
  std::string out = std::to_string(stats.Calls) + " calls from " +
                    std::to_string(stats.DistinctNumbers) + " numbers\n";
  if (stats.First) {
    char range[64];
    std::snprintf(range, sizeof range, "from %04d-%02d-%02d to %04d-%02d-%02d", stats.First->Year,
                  stats.First->Month, stats.First->Day, stats.Last->Year, stats.Last->Month,
                  stats.Last->Day);
    out += std::string(range) + " (years inferred: the unit keeps none)\n";
  }
  const int digits = DigitsOf(stats.Calls);

  out += "\nCalls per month (of any year: the unit keeps no year)\n";
  const std::int64_t monthMost = MaxOf(stats.PerMonth);
  for (int m = 0; m < 12; ++m)
    AppendRow(out, kMonthNames[m], 3, stats.PerMonth[m], monthMost, digits, unicode);

  out += "\nCalls per day of the week\n";
  const std::int64_t dayMost = MaxOf(stats.PerWeekday);
  for (int d = 0; d < 7; ++d)
    AppendRow(out, kWeekdayNames[d], 3, stats.PerWeekday[d], dayMost, digits, unicode);
  if (stats.Undated > 0)
    out += "  (" + std::to_string(stats.Undated) + " calls without a calendar date)\n";

  out += "\nCalls per hour of the day\n";
  const std::int64_t hourMost = MaxOf(stats.PerHour);
  for (int h = 0; h < 24; ++h)
    AppendRow(out, TwoDigits(h), 3, stats.PerHour[h], hourMost, digits, unicode);
  if (stats.Untimed > 0)
    out += "  (" + std::to_string(stats.Untimed) + " calls without a valid time)\n";

  out += "\nNumbers made out by the unit\n";
  const std::int64_t idMost = MaxOf(stats.Identified);
  for (int k = 0; k < 3; ++k)
    AppendRow(out, kIdentifiedLabels[k], 10, stats.Identified[k], idMost, digits, unicode,
              stats.Calls);

  if (!stats.Top.empty()) {
    out += "\nMost frequent numbers\n";
    if (stats.Identified[2] > 0)
      out += "  (not listed: " + std::to_string(stats.Identified[2]) +
             " calls of numbers not made out at all)\n";
    const std::int64_t topMost = stats.Top.front().Calls;
    const int rankDigits = DigitsOf(static_cast<std::int64_t>(stats.Top.size()));
    const int callDigits = DigitsOf(topMost);
    int rank = 0;
    for (const TNumberCalls& t : stats.Top) {
      char head[32];
      std::snprintf(head, sizeof head, "  %*d  ", rankDigits, ++rank);
      out += head;
      out += Padded(ShownName(ExportedPhone(t.Number)), 7);
      out += "  ";
      AppendTextBar(out, static_cast<double>(t.Calls) / static_cast<double>(topMost), 20, unicode);
      char figure[32];
      std::snprintf(figure, sizeof figure, " %*lld", callDigits, static_cast<long long>(t.Calls));
      out += figure;
      if (t.Name) out += "  " + ShownName(*t.Name);
      out += '\n';
    }
  }
  return out;
}

std::string StatsCsv(const TCallStats& stats) {
  std::string out;
  auto row = [&out](std::string_view section, std::string_view key, std::int64_t calls) {
    AppendCsvRecord(out, {section, key, std::to_string(calls), ""});
  };
  AppendCsvRecord(out, {"section", "key", "calls", "name"});
  row("calls", "all", stats.Calls);
  row("numbers", "distinct", stats.DistinctNumbers);
  for (int m = 0; m < 12; ++m) row("month", kMonthNames[m], stats.PerMonth[m]);
  for (int d = 0; d < 7; ++d) row("weekday", kWeekdayNames[d], stats.PerWeekday[d]);
  for (int h = 0; h < 24; ++h) row("hour", TwoDigits(h), stats.PerHour[h]);
  row("undated", "all", stats.Undated);
  row("untimed", "all", stats.Untimed);
  for (int k = 0; k < 3; ++k) row("identified", kIdentifiedKeys[k], stats.Identified[k]);
  for (const TNumberCalls& t : stats.Top) {
    AppendCsvField(out, "top", true);
    AppendCsvFieldCp866(out, ExportedPhone(t.Number));
    AppendCsvField(out, std::to_string(t.Calls));
    AppendCsvFieldCp866(out, t.Name ? std::string_view(*t.Name) : std::string_view());
    EndCsvRecord(out);
  }
  return out;
}

std::string StatsJson(const TCallStats& stats) {
  std::string out;
  TJsonWriter json(out);
  auto array = [&json](std::string_view key, std::span<const std::int64_t> values) {
    json.Key(key);
    json.BeginArray();
    for (std::int64_t v : values) json.Int(v);
    json.EndArray();
  };
  json.BeginObject();
  json.Field("calls", stats.Calls);
  json.Field("numbers", stats.DistinctNumbers);
  json.Field("undated", stats.Undated);
  json.Field("untimed", stats.Untimed);
  array("per_month", stats.PerMonth);
  array("per_weekday", stats.PerWeekday);
  array("per_hour", stats.PerHour);
  json.Key("identified");
  json.BeginObject();
  for (int k = 0; k < 3; ++k) json.Field(kIdentifiedKeys[k], stats.Identified[k]);
  json.EndObject();
  json.Key("top");
  json.BeginArray();
  for (const TNumberCalls& t : stats.Top) {
    json.BeginObject();
    json.Key("number");
    json.StringCp866(ExportedPhone(t.Number));
    json.Field("calls", t.Calls);
    json.Key("name");
    if (t.Name)
      json.StringCp866(*t.Name);
    else
      json.Null();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  out += '\n';
  return out;
}

}  // namespace kalmir
