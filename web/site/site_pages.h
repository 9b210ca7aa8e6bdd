// The HTML of the web page's pages, from data the site has read: no file is read here.
//
// Every page is whole HTML5 in UTF-8 that reads without JavaScript: a skip link, the
// navigation, one <main>, the one style sheet and the one script (/static/...), no inline
// script or style (the server's Content-Security-Policy allows none). Hooks the page's script
// and tests rely on: <table id="calls"> with a <tr data-record="N"> a call, cells No, number,
// category, date, time, name (over a collector's lines data-line="CODE" too, and the line's
// cell after No); <table id="book"> with a <tr data-number="..."> an entry; the
// book form's fields number, comment, etag (and original, the stored number changed); the
// conflict page's <h1 id="conflict">.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/site/call_query.h"
#include "web/site/site_host.h"

namespace kalmir {

struct TPageFrame {
  std::string_view Title;   // UTF-8; the page's <title> is "Title — KALMIR"
  std::string_view Active;  // "/", "/book", "/stats", "/status": the navigation's current one
  bool Session = false;     // logged in by the page's login: a way out is offered
  bool Write = false;       // the page may change the book and fetch
  std::string_view Version;
};

std::string PageHtml(const TPageFrame& frame, std::string_view mainHtml);

struct TShownCall {
  TFoundCall Found;
  std::string Name;  // cp866
  // Over a collector's lines: the call's line (its row has data-line and a line cell).
  std::string LineCode, LineLabel;  // LineLabel UTF-8
};

// The calls page over a collector's lines: the line filter's choices, the cursor of the next
// older page, and the id the page's event stream starts after.
struct TLinesView {
  std::vector<TSiteLine> Lines;
  std::optional<std::string> Older;
  std::string EventsAfter;
};

// The calls page: the search form, the table, the link to older calls. live: the newest
// page without a search, which the script adds new calls to. lines: over a collector's lines
// (older unused).
std::string CallsMain(const TCallQuery& query, const std::vector<TShownCall>& calls,
                      std::optional<TCallRecNo> older, bool live,
                      const TLinesView* lines = nullptr);
// The rows of a calls table.
void AppendCallRows(std::string& out, const std::vector<TShownCall>& calls);

struct TCallerFacts {
  std::string Number;             // cp866, as stored
  std::vector<TShownCall> Calls;  // newest first, at most the page's bound
  std::int64_t CallCount = 0;     // all of them
  std::optional<TShownCall> First, Last;
  std::array<std::int64_t, 24> PerHour{};
  bool InBook = false;
  std::string Comment;  // cp866, the book's
  std::string ETag;
};
std::string CallerMain(const TCallerFacts& facts, bool write);

struct TBookRow {
  std::string Phone, Comment;  // cp866
};
std::string BookMain(const std::vector<TBookRow>& rows, std::string_view q, std::string_view etag,
                     int numbers, bool write);

// The entry form: new (no original) or a change of original; message: a refusal to show,
// with the field it names.
struct TBookFormData {
  std::string Number;                   // UTF-8, as shown in the field
  std::string Comment;                  // UTF-8
  std::optional<std::string> Original;  // cp866
  std::string ETag;
  std::string Message, Field;
};
std::string BookFormMain(const TBookFormData& form, bool write);

// The book changed since the form was shown: both versions, and a form to save the user's
// over the new file.
std::string ConflictMain(const TBookFormData& mine, const std::optional<TBookRow>& theirs,
                         std::string_view newETag);

std::string StatsMain(std::string_view svg, std::string_view sinceText, std::string_view untilText,
                      std::int64_t calls, std::int64_t numbers);
std::string StatusMain(const TSiteStatus& status, bool canFetch, bool write,
                       std::string_view fetchNote);
// A page of one heading and one message (errors, refusals).
std::string MessageMain(std::string_view heading, std::string_view message);

// A time of the owner as local "YYYY-MM-DD HH:MM:SS"; "—" for 0.
std::string LocalTimeText(std::time_t when);

}  // namespace kalmir
