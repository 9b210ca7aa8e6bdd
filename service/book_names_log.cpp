#include "service/book_names_log.h"

#include <string>

#include "text/cp866.h"

namespace kalmir {

TBookNames::TRenewed BookNamesLog(const TServiceLog& log) {
  return [&log](const TBookRenewal& renewal) {
    const std::string shown = text::Utf8FromCp866(renewal.Path);
    if (!renewal.Read) {
      log.Fault("phone book " + shown + " cannot be read; calls are logged without names");
      return;
    }
    const std::string what = "phone book " + shown + (renewal.First ? " read: " : " read again: ") +
                             std::to_string(renewal.Numbers) +
                             (renewal.Numbers == 1 ? " number" : " numbers");
    if (renewal.FirstPart)
      log.Fault(what + ", the first of more than the book holds");
    else if (renewal.First)
      log.Detail(what);
    else
      log.Info(what);
  };
}

}  // namespace kalmir
