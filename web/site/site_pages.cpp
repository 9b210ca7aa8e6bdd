/*
 * Builds the site's HTML by appending to one string. The functions ending in Main make the inside
 * of a page from data handed to them, and PageHtml puts the head, navigation and footer around
 * that. Text from the data is escaped on its way in, by AppendHtml when it is UTF-8 and by
 * AppendHtmlCp866 when it is cp866, so the encoding of a field decides the call. Finished markup,
 * the main part and the chart's SVG, goes in as it is. The helpers at the top are shared: the call
 * tables and the entry form look alike on each page that has them.
 */
#include "web/site/site_pages.h"

#include <algorithm>
#include <ctime>

#include "text/cp866.h"
#include "web/site/site_text.h"

namespace kalmir {

namespace {

constexpr std::string_view kReadOnlyNote =
    "Только просмотр: изменять записную книжку и получать звонки можно, когда в kalmir.conf "
    "заданы http_user и http_password_file.";

struct TNavItem {
  std::string_view Path, Text;
};
constexpr TNavItem kNav[] = {{"/", "Звонки"},
                             {"/book", "Записная книжка"},
                             {"/stats", "Статистика"},
                             {"/status", "Состояние"}};

// Writes the space before the name itself, so it can follow a tag name or another attribute
// directly. The value is escaped but the name is not, so names must be plain literals.
void AppendAttr(std::string& out, std::string_view name, std::string_view utf8) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendHtml(out, utf8);
  out += '"';
}

// The number is encoded for a URL here; callers escape the result once more for HTML when they put
// it in an href.
std::string CallerUrl(std::string_view number) { return "/number/" + NumberInUrl(number); }

void AppendHidden(std::string& out, std::string_view name, std::string_view utf8) {
  out += "<input type=\"hidden\"";
  AppendAttr(out, "name", name);
  AppendAttr(out, "value", utf8);
  out += ">";
}

// The query of a calls page, for the link to older ones.
std::string QueryTail(const TCallQuery& query) {
  // Empty fields are skipped and each pair brings its own ampersand in front: line a and text 12
  // give "&line=a&q=12". The before cursor is left out, since each link sets its own or goes
  // without.
  std::string tail;
  auto add = [&](std::string_view name, std::string_view value) {
    if (value.empty()) return;
    tail += '&';
    tail += name;
    tail += '=';
    tail += PercentEncode(value);
  };
  add("line", query.Line);
  add("q", query.QText);
  add("mask", query.MaskText);
  add("since", query.SinceText);
  add("until", query.UntilText);
  return tail;
}

// Leaves the tbody open for AppendCallRows, and the caller closes it with the table. The lines
// flag must agree with the rows: a row with a line code has one more cell, and a wrong flag would
// shift the columns.
void AppendCallsHead(std::string& out, bool lines) {
  out += "<thead><tr><th scope=\"col\">No</th>";
  if (lines) out += "<th scope=\"col\">Линия</th>";
  out +=
      "<th scope=\"col\">Телефон</th>"
      "<th scope=\"col\"><abbr title=\"Категория\">К</abbr></th><th scope=\"col\">Дата</th>"
      "<th scope=\"col\">Время</th><th scope=\"col\">Примечание</th></tr></thead><tbody>\n";
}

void AppendCallTime(std::string& out, const TShownCall& call) {
  AppendHtmlCp866(out, call.Found.Call.Date.View());
  out += ' ';
  AppendHtmlCp866(out, call.Found.Call.Time.View());
}

// The form shared by the new, edit, caller and conflict pages. The etag and the stored number
// travel as hidden fields, so the save gets back which version of the book and which entry the
// user was looking at. Without write the fields stay readable and the button alone is disabled.
void AppendEntryForm(std::string& out, const TBookFormData& form, bool write,
                     std::string_view legend) {
  out += "<form class=\"entry\" method=\"post\" action=\"/book/save\">";
  out += "<fieldset><legend>";
  AppendHtml(out, legend);
  out += "</legend>";
  if (!form.Message.empty()) {
    out += "<p class=\"error\" role=\"alert\" id=\"form-error\">";
    AppendHtml(out, form.Message);
    out += "</p>";
  }
  // The field is matched by its input name, "number" or "comment"; the attribute points at the id
  // of the message paragraph above.
  auto invalid = [&](std::string_view field) {
    if (form.Field == field) out += " aria-invalid=\"true\" aria-describedby=\"form-error\"";
  };
  out += "<p><label for=\"number\">Телефон</label> <input id=\"number\" name=\"number\"";
  AppendAttr(out, "value", form.Number);
  // A number typed anew is held to the dialog's characters; a stored one is sent as it is.
  const bool typed = !form.Original || text::Utf8FromCp866(*form.Original) != form.Number;
  // Put on a stored number, these limits would make the browser refuse to submit an entry whose
  // number is longer than seven characters or holds a letter, even when just its comment was
  // changed.
  if (typed) out += " maxlength=\"7\" pattern=\"[\\-0-9]*\" inputmode=\"tel\"";
  out += " required autocomplete=\"off\" size=\"9\"";
  invalid("number");
  out += "></p>";
  out += "<p><label for=\"comment\">Примечание</label> <input id=\"comment\" name=\"comment\"";
  AppendAttr(out, "value", form.Comment);
  out += " maxlength=\"39\" size=\"41\" autocomplete=\"off\"";
  invalid("comment");
  out += "></p>";
  AppendHidden(out, "etag", form.ETag);
  // Present just for a change of an existing number; a form without this field is a new entry.
  if (form.Original) AppendHidden(out, "original", ShownUtf8(*form.Original));
  out += "<p class=\"buttons\"><button type=\"submit\"";
  if (!write) out += " disabled";
  out += ">OK</button> <a class=\"button\" href=\"/book\">Cancel</a></p>";
  out += "</fieldset></form>";
}

// A collector's lines: each with its calls and its last call.
void AppendLines(std::string& out, const std::vector<TSiteStatus::TLineState>& lines) {
  out +=
      "<div class=\"scroll\"><table id=\"lines\"><caption>Линии</caption><thead><tr>"
      "<th scope=\"col\">Линия</th><th scope=\"col\">Звонков</th>"
      "<th scope=\"col\">Последний звонок</th></tr></thead><tbody>";
  for (const auto& line : lines) {
    out += "<tr";
    AppendAttr(out, "data-line", line.Code);
    out += "><td><a href=\"/?line=";
    // Two layers: percent-encoding keeps the code whole inside the query, and the HTML escaping
    // keeps the URL whole inside the attribute.
    AppendHtml(out, PercentEncode(line.Code));
    out += "\">";
    AppendHtml(out, line.Label);
    out += "</a></td><td>" + std::to_string(line.Calls) + "</td><td>";
    // A line that has had no call yet has no last one and gets a dash.
    if (line.Last) {
      AppendHtmlCp866(out, line.Last->Date.View());
      out += ' ';
      AppendHtmlCp866(out, line.Last->Time.View());
      out += ' ';
      AppendHtmlCp866(out, line.Last->Number.View());
    } else {
      out += "—";
    }
    out += "</td></tr>";
  }
  out += "</tbody></table></div>";
  if (lines.empty()) out += "<p>Линий пока нет.</p>";
}

}  // namespace

std::string LocalTimeText(std::time_t when) {
  // Zero stands for a time that never came, not for the start of 1970.
  if (when == 0) return "—";
  std::tm tm{};
  // The reentrant form fills the local tm, so threads serving pages at once do not share a static
  // buffer. The result is in the time zone of the process.
  localtime_r(&when, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// The main part is inserted unescaped, so whoever builds it must have escaped its data already.
std::string PageHtml(const TPageFrame& frame, std::string_view mainHtml) {
  std::string out;
  // Room for the frame around the main part, to spare reallocations; a longer page still grows as
  // needed.
  out.reserve(mainHtml.size() + 2048);
  out +=
      "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta name=\"color-scheme\" content=\"light dark\"><title>";
  AppendHtml(out, frame.Title);
  out +=
      " — KALMIR</title><link rel=\"stylesheet\" href=\"/static/kalmir.css\">"
      "<script src=\"/static/kalmir.js\" defer></script></head>\n<body>"
      "<a class=\"skip\" href=\"#main\">К содержанию</a>"
      "<header><nav aria-label=\"Разделы\"><ul>";
  for (const TNavItem& item : kNav) {
    out += "<li><a href=\"";
    out += item.Path;
    out += '"';
    // The paths are compared whole, so an Active value outside the navigation's list simply marks
    // no item.
    if (item.Path == frame.Active) out += " aria-current=\"page\"";
    out += '>';
    out += item.Text;
    out += "</a></li>";
  }
  if (frame.Session) out += "<li><a href=\"/logout\">Выйти</a></li>";
  out += "</ul></nav></header>\n<main id=\"main\" tabindex=\"-1\">";
  out += mainHtml;
  out += "</main>\n<footer><p>KALMIR ";
  AppendHtml(out, frame.Version);
  if (!frame.Write) {
    out += " · ";
    out += kReadOnlyNote;
  }
  out += "</p></footer></body></html>\n";
  return out;
}

// Writes rows alone, for a table whose head came from AppendCallsHead. Whether a row has a line
// cell is decided by its own line code, so a table should hold either rows that all have one or
// rows that all lack it.
void AppendCallRows(std::string& out, const std::vector<TShownCall>& calls) {
  for (const TShownCall& call : calls) {
    const TCallRecord& rec = call.Found.Call;
    out += "<tr";
    if (!call.LineCode.empty()) AppendAttr(out, "data-line", call.LineCode);
    // The row carries the record number, while the cell shows one less: record 57 is shown as 56,
    // the same as n in the call's JSON.
    out += " data-record=\"" + std::to_string(call.Found.Record) + "\"><td>" +
           std::to_string(std::int64_t{call.Found.Record} - 1) + "</td><td>";
    if (!call.LineCode.empty()) {
      AppendHtml(out, call.LineLabel);
      out += "</td><td>";
    }
    out += "<a href=\"";
    AppendHtml(out, CallerUrl(rec.Number.View()));
    out += "\">";
    AppendHtmlCp866(out, rec.Number.View());
    out += "</a></td><td>";
    AppendHtmlCp866(out, rec.Category.View());
    out += "</td><td>";
    AppendHtmlCp866(out, rec.Date.View());
    out += "</td><td>";
    AppendHtmlCp866(out, rec.Time.View());
    out += "</td><td>";
    AppendHtmlCp866(out, call.Name);
    out += "</td></tr>\n";
  }
}

// The search form is filled from the query's original texts, so the user sees what was typed
// rather than what was parsed. A non-null lines switches on the line filter and the line column,
// and takes the older link from its own cursor.
std::string CallsMain(const TCallQuery& query, const std::vector<TShownCall>& calls,
                      std::optional<TCallRecNo> older, bool live, const TLinesView* lines) {
  std::string out = lines ? "<h1>Звонки всех линий</h1>" : "<h1>Звонки</h1>";
  out +=
      "<form class=\"search\" method=\"get\" action=\"/\" role=\"search\">"
      "<p><label for=\"q\">Номер, маска (<kbd>-</kbd> — любая цифра) или имя</label> "
      "<input id=\"q\" name=\"q\" type=\"search\" maxlength=\"200\"";
  AppendAttr(out, "value", query.QText);
  out += "></p>";
  if (lines) {
    out += "<p><label for=\"line\">Линия</label> <select id=\"line\" name=\"line\">";
    out += "<option value=\"\"";
    // The empty value means all lines. When the query names a line that is not in the list, no
    // option is marked and the browser falls back to this first one.
    if (query.Line.empty()) out += " selected";
    out += ">все линии</option>";
    for (const TSiteLine& line : lines->Lines) {
      out += "<option";
      AppendAttr(out, "value", line.Code);
      if (line.Code == query.Line) out += " selected";
      out += '>';
      AppendHtml(out, line.Label);
      out += "</option>";
    }
    out += "</select></p>";
  }
  out += "<p><label for=\"since\">С</label> <input id=\"since\" name=\"since\" type=\"date\"";
  AppendAttr(out, "value", query.SinceText);
  out += "> <label for=\"until\">по</label> <input id=\"until\" name=\"until\" type=\"date\"";
  AppendAttr(out, "value", query.UntilText);
  out += "> <button type=\"submit\">Найти</button>";
  // The line is tested apart from Filtered(), so choosing just a line also offers the way back to
  // all calls.
  if (query.Filtered() || !query.Line.empty()) out += " <a href=\"/\">Все звонки</a>";
  out += "</p></form>";
  // The state is empty and the button hidden in the markup, so a reader without JavaScript sees no
  // control that does nothing.
  if (live) {
    out +=
        "<p class=\"live\"><span id=\"live-state\" role=\"status\"></span> "
        "<button type=\"button\" id=\"notify\" hidden>Уведомлять о звонках</button></p>";
  }
  out += "<div class=\"scroll\"><table id=\"calls\"";
  if (live) out += " data-live=\"1\"";
  // The start point for the event stream is written just for a live table over a collector's
  // lines; a live table without them has data-live alone.
  if (live && lines) AppendAttr(out, "data-after", lines->EventsAfter);
  out += "><caption>";
  out += query.Filtered() ? "Найденные звонки, новые сверху" : "Звонки, новые сверху";
  if (query.Before) out += " (более ранние)";
  out += "</caption>";
  AppendCallsHead(out, lines != nullptr);
  AppendCallRows(out, calls);
  out += "</tbody></table></div>";
  if (calls.empty()) out += query.Filtered() ? "<p>Ничего не найдено.</p>" : "<p>Звонков нет.</p>";
  out += "<nav class=\"pages\" aria-label=\"Страницы\">";
  if (query.Before) {
    out += "<a href=\"/?";
    // The tail begins with an ampersand that has no place right after the question mark, so it is
    // cut: "&q=12" becomes "q=12". An empty tail is taken from 0, because substr(1) on an empty
    // string throws. With no before in it, the link leads to the newest page of the same search.
    AppendHtml(out, QueryTail(query).substr(QueryTail(query).empty() ? 0 : 1));
    out += "\">Новые звонки</a> ";
  }
  // Over lines the cursor is a string and has to be percent-encoded; the plain record number below
  // needs no encoding. Here the tail keeps its ampersand: before 120 with the text 12 gives
  // "/?before=120&q=12".
  if (lines && lines->Older) {
    out += "<a rel=\"next\" href=\"/?before=";
    AppendHtml(out, PercentEncode(*lines->Older));
    AppendHtml(out, QueryTail(query));
    out += "\">Более ранние звонки</a>";
  } else if (older && !lines) {
    out += "<a rel=\"next\" href=\"/?before=" + std::to_string(*older);
    AppendHtml(out, QueryTail(query));
    out += "\">Более ранние звонки</a>";
  }
  out += "</nav>";
  return out;
}

// Shows the book entry of a number with its form, then the facts and calls. The number and comment
// are cp866: the headings write them with AppendHtmlCp866, while the form's fields take them
// converted to UTF-8.
std::string CallerMain(const TCallerFacts& facts, bool write) {
  std::string out = "<h1>Номер <span class=\"number\">";
  AppendHtmlCp866(out, facts.Number);
  out += "</span></h1>";
  out += "<section aria-labelledby=\"entry-head\"><h2 id=\"entry-head\">Запись в книжке</h2>";
  TBookFormData form;
  form.Number = ShownUtf8(facts.Number);
  form.Original = facts.Number;
  form.ETag = facts.ETag;
  if (facts.InBook) {
    out += "<p class=\"name\">";
    AppendHtmlCp866(out, facts.Comment);
    out += "</p>";
    form.Comment = ShownUtf8(facts.Comment);
    // A comment of a single space would look like an empty field yet count as text, so the field
    // is cleared.
    if (form.Comment == " ") form.Comment.clear();
    AppendEntryForm(out, form, write, "Редактирование");
  } else {
    out += "<p>Номера нет в записной книжке.</p>";
    AppendEntryForm(out, form, write, "Новая запись");
  }
  out += "</section>";
  out += "<section aria-labelledby=\"facts-head\"><h2 id=\"facts-head\">Звонки с номера</h2><dl>";
  out += "<dt>Звонков</dt><dd>" + std::to_string(facts.CallCount) + "</dd>";
  // First and last are missing for a number that never called, and their rows are then left out.
  if (facts.First) {
    out += "<dt>Первый</dt><dd>";
    AppendCallTime(out, *facts.First);
    out += "</dd>";
  }
  if (facts.Last) {
    out += "<dt>Последний</dt><dd>";
    AppendCallTime(out, *facts.Last);
    out += "</dd>";
  }
  out += "</dl>";
  // The array has 24 fixed elements, so there is always a maximum to dereference.
  const std::int64_t most = *std::max_element(facts.PerHour.begin(), facts.PerHour.end());
  out +=
      "<div class=\"scroll\"><table class=\"hours\"><caption>Звонки по часам</caption><thead><tr>"
      "<th scope=\"col\">Час</th><th scope=\"col\">Звонков</th><th scope=\"col\">"
      "<span class=\"visually-hidden\">Доля</span></th></tr></thead><tbody>";
  // The busiest hour sets the scale of all the meters: with a maximum of 6, an hour of 3 calls is
  // half full. When there were no calls the maximum is raised to 1, since a meter needs a range
  // above its minimum of 0.
  for (int h = 0; h < 24; ++h) {
    char hour[8];
    std::snprintf(hour, sizeof hour, "%02d", h);
    out += "<tr><th scope=\"row\">" + std::string(hour) + "</th><td>" +
           std::to_string(facts.PerHour[h]) + "</td><td><meter min=\"0\" max=\"" +
           std::to_string(std::max<std::int64_t>(most, 1)) + "\" value=\"" +
           std::to_string(facts.PerHour[h]) + "\">" + std::to_string(facts.PerHour[h]) +
           "</meter></td></tr>";
  }
  out += "</tbody></table></div>";
  out += "<div class=\"scroll\"><table id=\"calls\"><caption>Все звонки с номера, новые сверху";
  // The list may be cut to a bound while CallCount covers all calls: with 500 calls and 200
  // listed, the caption says that these are the last 200.
  if (static_cast<std::int64_t>(facts.Calls.size()) < facts.CallCount)
    out += " (последние " + std::to_string(facts.Calls.size()) + ")";
  out += "</caption>";
  // The line column appears as soon as one call has a line code, the same test AppendCallRows
  // makes for each row.
  AppendCallsHead(out, std::any_of(facts.Calls.begin(), facts.Calls.end(),
                                   [](const TShownCall& c) { return !c.LineCode.empty(); }));
  AppendCallRows(out, facts.Calls);
  out += "</tbody></table></div></section>";
  return out;
}

// rows are the entries to show, already filtered by q; numbers is the size of the whole book, and
// etag the version these rows were read from.
std::string BookMain(const std::vector<TBookRow>& rows, std::string_view q, std::string_view etag,
                     int numbers, bool write) {
  std::string out = "<h1>Записная книжка</h1>";
  if (!write) {
    out += "<p class=\"note\">";
    out += kReadOnlyNote;
    out += "</p>";
  }
  out +=
      "<form class=\"search\" method=\"get\" action=\"/book\" role=\"search\"><p>"
      "<label for=\"q\">Номер или примечание</label> <input id=\"q\" name=\"q\" type=\"search\" "
      "maxlength=\"200\"";
  AppendAttr(out, "value", q);
  out += "> <button type=\"submit\">Найти</button>";
  if (!q.empty()) out += " <a href=\"/book\">Вся книжка</a>";
  out += "</p></form>";
  if (write) out += "<p><a class=\"button\" href=\"/book/new\">Новая запись</a></p>";
  out += "<div class=\"scroll\"><table id=\"book\"><caption>";
  // Without a search the caption gives the size of the book; with one, the matches out of it, such
  // as 3 of 120.
  out += q.empty() ? "Номеров: " + std::to_string(numbers)
                   : "Найдено: " + std::to_string(rows.size()) + " из " + std::to_string(numbers);
  out +=
      "</caption><thead><tr><th scope=\"col\">Телефон</th><th scope=\"col\">Примечание</th>"
      "<th scope=\"col\"><span "
      "class=\"visually-hidden\">Действия</span></th></tr></thead><tbody>\n";
  for (const TBookRow& row : rows) {
    out += "<tr";
    AppendAttr(out, "data-number", ShownUtf8(row.Phone));
    out += "><td><a href=\"";
    AppendHtml(out, CallerUrl(row.Phone));
    out += "\">";
    AppendHtmlCp866(out, row.Phone);
    out += "</a></td><td>";
    AppendHtmlCp866(out, row.Comment);
    out += "</td><td class=\"actions\">";
    // A reader without write keeps the third cell, empty, so the rows still match the head.
    if (write) {
      out += "<a href=\"/book/edit?number=";
      AppendHtml(out, NumberInUrl(row.Phone));
      // The hidden number tells a screen reader which entry the link is for; otherwise all rows
      // would read alike. The delete button does the same.
      out += "\">Изменить<span class=\"visually-hidden\"> ";
      AppendHtmlCp866(out, row.Phone);
      out += "</span></a> <form class=\"inline\" method=\"post\" action=\"/book/delete\">";
      // Deleting is a POST form, not a link, so nothing that merely follows links can remove an
      // entry. The etag goes along to say which version of the book the user saw.
      AppendHidden(out, "number", ShownUtf8(row.Phone));
      AppendHidden(out, "etag", etag);
      out += "<button type=\"submit\">Удалить<span class=\"visually-hidden\"> ";
      AppendHtmlCp866(out, row.Phone);
      out += "</span></button></form>";
    }
    out += "</td></tr>\n";
  }
  out += "</tbody></table></div>";
  return out;
}

std::string BookFormMain(const TBookFormData& form, bool write) {
  // The stored number decides between a change and a new entry, and the same title serves as
  // heading and legend.
  const std::string_view title = form.Original ? "Редактирование" : "Новая запись";
  std::string out = "<h1>";
  out += title;
  out += "</h1>";
  if (!write) {
    out += "<p class=\"note\">";
    out += kReadOnlyNote;
    out += "</p>";
  }
  AppendEntryForm(out, form, write, title);
  return out;
}

// The user's version is UTF-8 from the form and the file's is cp866 from the book, hence the two
// ways of escaping side by side. An empty theirs means the file no longer has the entry.
std::string ConflictMain(const TBookFormData& mine, const std::optional<TBookRow>& theirs,
                         std::string_view newETag) {
  std::string out =
      "<h1 id=\"conflict\">Записная книжка изменилась</h1><p>Пока вы редактировали запись, файл "
      "записной книжки изменила другая программа. Сравните обе версии и сохраните свою ещё раз "
      "или оставьте ту, что в файле.</p>";
  out +=
      "<div class=\"scroll\"><table class=\"versions\"><caption>Две версии записи</caption><thead>"
      "<tr><th scope=\"col\"></th><th scope=\"col\">Ваша</th><th scope=\"col\">В файле</th></tr>"
      "</thead><tbody><tr><th scope=\"row\">Телефон</th><td>";
  AppendHtml(out, mine.Number);
  out += "</td><td>";
  if (theirs)
    AppendHtmlCp866(out, theirs->Phone);
  else
    out += "(нет записи)";
  out += "</td></tr><tr><th scope=\"row\">Примечание</th><td>";
  AppendHtml(out, mine.Comment);
  out += "</td><td>";
  if (theirs) AppendHtmlCp866(out, theirs->Comment);
  out += "</td></tr></tbody></table></div>";
  TBookFormData again = mine;
  // The form must carry the new version: sent with the old etag, the second save would count as
  // made against the outdated book again. The typed values stay as they were.
  again.ETag = std::string(newETag);
  again.Message.clear();
  // The button is enabled unconditionally, so the page is meant for a user who may write.
  AppendEntryForm(out, again, true, "Сохранить мою версию");
  return out;
}

std::string StatsMain(std::string_view svg, std::string_view sinceText, std::string_view untilText,
                      std::int64_t calls, std::int64_t numbers) {
  std::string out = "<h1>Статистика</h1>";
  out +=
      "<form class=\"search\" method=\"get\" action=\"/stats\"><p><label for=\"since\">С</label> "
      "<input id=\"since\" name=\"since\" type=\"date\"";
  AppendAttr(out, "value", sinceText);
  out += "> <label for=\"until\">по</label> <input id=\"until\" name=\"until\" type=\"date\"";
  AppendAttr(out, "value", untilText);
  out += "> <button type=\"submit\">Показать</button></p></form>";
  out += "<p>Звонков: " + std::to_string(calls) + ", номеров: " + std::to_string(numbers) + ".</p>";
  out += "<figure class=\"chart\">";
  // The SVG goes in as markup, so its maker must have escaped the texts inside it.
  out += svg;
  out +=
      "<figcaption>Звонки по месяцам, дням недели и часам; самые частые "
      "номера</figcaption></figure>";
  return out;
}

// Shows the program's state in one of two shapes, then the outlets. A collector gets the table of
// its lines; otherwise the port, the last fetch and the line are listed.
std::string StatusMain(const TSiteStatus& status, bool canFetch, bool write,
                       std::string_view fetchNote) {
  std::string out = "<h1>Состояние</h1>";
  if (!fetchNote.empty()) {
    out += "<p role=\"status\" class=\"note\">";
    AppendHtml(out, fetchNote);
    out += "</p>";
  }
  out += "<dl class=\"status\"><dt>Программа</dt><dd>";
  AppendHtml(out, status.Owner + " " + status.Version);
  out += "</dd><dt>Работает с</dt><dd>";
  AppendHtml(out, LocalTimeText(status.Since));
  out += "</dd>";
  if (status.Collector) {
    // The list is closed before the table, which may not stand directly in a dl; the other branch
    // closes it after its own items.
    out += "</dl>";
    AppendLines(out, status.Lines);
  } else {
    out += "<dt>Порт АОНа</dt><dd>";
    AppendHtml(out, status.Device.empty() ? std::string("не задан") : status.Device);
    out += status.PortOpen ? " — открыт" : " — не открыт";
    out += "</dd>";
    // Each reason is one more dd under the port's dt, so several can follow the open or closed
    // state.
    for (const std::string& reason : status.PortReasons) {
      out += "<dd class=\"reason\">";
      AppendHtml(out, reason);
      out += "</dd>";
    }
    out += "<dt>Последнее получение</dt><dd>";
    // Zero means no fetch has run yet, so there is no time, result or count to show.
    if (status.FetchAt == 0) {
      out += "ещё не было";
    } else {
      AppendHtml(out, LocalTimeText(status.FetchAt) + ": " + status.FetchResult);
      out += ", новых звонков: " + std::to_string(status.FetchNewCalls);
    }
    out += "</dd><dt>Линия</dt><dd>";
    AppendHtml(out, status.Line);
    out += "</dd></dl>";
  }
  out +=
      "<div class=\"scroll\"><table id=\"outlets\"><caption>Выходы</caption><thead><tr>"
      "<th scope=\"col\">Выход</th><th scope=\"col\">Адрес</th><th scope=\"col\">Состояние</th>"
      "</tr></thead><tbody>";
  for (const auto& outlet : status.Outlets) {
    out += "<tr><td>";
    AppendHtml(out, outlet.Name);
    out += "</td><td>";
    AppendHtml(out, outlet.Where);
    out += "</td><td>";
    AppendHtml(out, outlet.State);
    out += "</td></tr>";
  }
  out += "</tbody></table></div>";
  if (status.Outlets.empty()) out += "<p>Выходы не настроены.</p>";
  // canFetch decides whether the button is there at all, write whether it can be pressed.
  if (canFetch) {
    out += "<form method=\"post\" action=\"/fetch\"><p><button type=\"submit\"";
    if (!write) out += " disabled";
    out += ">Получить звонки сейчас (F4)</button></p></form>";
  }
  return out;
}

// Both texts are escaped, so a message may quote what the user sent; markup in them would show as
// plain characters.
std::string MessageMain(std::string_view heading, std::string_view message) {
  std::string out = "<h1>";
  AppendHtml(out, heading);
  out += "</h1><p>";
  AppendHtml(out, message);
  out += "</p><p><a href=\"/\">К звонкам</a></p>";
  return out;
}

}  // namespace kalmir
