/*
 * Builds the login form, the refusal page and the JSON error as whole strings, keeping no state
 * between calls. Both pages open with AppendPageStart and close with AppendPageEnd, and what lies
 * between is appended to the same string. Text that comes in as an argument passes through
 * text::Markup on its way into HTML, or through AppendJsonString into JSON; the literals are
 * written as they are.
 */
#include "web/site/login_page.h"

#include "formats/json_writer.h"
#include "text/markup.h"
#include "text/utf8.h"

namespace kalmir {
namespace {

void AppendPageStart(std::string& out, std::string_view title) {
  out +=
      "<!DOCTYPE html>\n"
      "<html lang=\"ru\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>";
  out += text::Markup(title);
  out +=
      " — KALMIR</title>\n"
      "<link rel=\"stylesheet\" href=\"/static/kalmir.css\">\n"
      "</head>\n"
      "<body>\n"
      "<main id=\"main\">\n";
}

void AppendPageEnd(std::string& out) { out += "</main>\n</body>\n</html>\n"; }

}  // namespace

// Anything below 1 is told as 1, so the text never asks for a retry after 0 seconds; 30 stays 30.
std::string TooManyTriesText(long seconds) {
  return "Слишком много неудачных попыток входа. Повторите через " +
         std::to_string(seconds < 1 ? 1 : seconds) + " с.";
}

std::string LoginPageHtml(std::string_view next, std::string_view user, std::string_view error) {
  std::string out;
  AppendPageStart(out, "Вход");
  out += "<h1>Вход</h1>\n";
  const bool failed = !error.empty();
  if (failed) {
    out += "<p class=\"error\" id=\"login-error\" role=\"alert\">";
    out += text::Markup(error);
    out += "</p>\n";
  }
  // Both inputs point at the login-error paragraph, which is in the page only when there is an
  // error, so without one this stays empty. The leading space parts it from the attribute before
  // it.
  const std::string described =
      failed ? " aria-invalid=\"true\" aria-describedby=\"login-error\"" : "";
  out += "<form class=\"entry\" method=\"post\" action=\"/login\">\n";
  out += "<input type=\"hidden\" name=\"next\" value=\"";
  out += text::Markup(next);
  out += "\">\n";
  out +=
      "<p><label for=\"user\">Имя</label>\n<input id=\"user\" name=\"user\" type=\"text\" "
      "autocomplete=\"username\" autocapitalize=\"none\" spellcheck=\"false\" required "
      "maxlength=\"64\"";
  out += described;
  if (user.empty()) out += " autofocus";
  out += " value=\"";
  out += text::Markup(text::WithoutControls(user));
  out += "\"></p>\n";
  out +=
      "<p><label for=\"password\">Пароль</label>\n<input id=\"password\" name=\"password\" "
      "type=\"password\" autocomplete=\"current-password\" required";
  out += described;
  // The opposite of the test for the name, so exactly one field takes the focus: the password once
  // a name is given.
  if (!user.empty()) out += " autofocus";
  out += "></p>\n";
  out += "<p><button type=\"submit\">Войти</button></p>\n";
  out += "</form>\n";
  AppendPageEnd(out);
  return out;
}

std::string GateMessagePageHtml(std::string_view heading, std::string_view message) {
  std::string out;
  AppendPageStart(out, heading);
  out += "<h1>";
  out += text::Markup(heading);
  out += "</h1>\n<p role=\"alert\">";
  out += text::Markup(message);
  out += "</p>\n<p><a href=\"/\">К звонкам</a></p>\n";
  AppendPageEnd(out);
  return out;
}

std::string ErrorJson(std::string_view message) {
  std::string out = "{\"error\": ";
  // AppendJsonString writes the surrounding quotes too, so none are added here.
  AppendJsonString(out, message);
  out += "}";
  return out;
}

}  // namespace kalmir
