// What the login gate says by itself: the login form, the short pages of a refusal, and
// the same refusals as JSON for the API. Russian, UTF-8; every text from the request is
// escaped, the pages use only the site's style sheet and carry no script.
#pragma once

#include <string>
#include <string_view>

namespace kalmir {

// The refusals, also for the site to show where it offers what is refused.
inline constexpr std::string_view kReadOnlyText =
    "Страница открыта только для чтения: менять телефонную книгу и забирать звонки с АОНа "
    "можно, когда в kalmir.conf заданы http_user и http_password_file.";
inline constexpr std::string_view kLoginNeededText =
    "Нужен вход: имя и пароль на странице /login или в заголовке HTTP Basic.";
inline constexpr std::string_view kForeignOriginText =
    "Запрос пришёл не со страницы KALMIR (заголовок Origin или Referer чужой или пуст) и не "
    "выполнен.";
inline constexpr std::string_view kWrongLoginText = "Неверное имя или пароль.";
inline constexpr std::string_view kByAddressText =
    "Без входа страница открывается только по адресу (127.0.0.1, [::1]) или по имени "
    "localhost.";
inline constexpr std::string_view kNoLoginText =
    "Вход не настроен: в kalmir.conf не заданы http_user и http_password_file.";

// "Слишком много неудачных попыток входа. Повторите через N с."
std::string TooManyTriesText(long seconds);

// The login form; next is the local path to go to afterwards, user the name to show again,
// error a message above the form ("" for none).
std::string LoginPageHtml(std::string_view next, std::string_view user, std::string_view error);
// A page with a heading, a message and a way back to the calls.
std::string GateMessagePageHtml(std::string_view heading, std::string_view message);
// {"error": "message"}
std::string ErrorJson(std::string_view message);

}  // namespace kalmir
