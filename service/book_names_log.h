// What the service's log says of each read of the phone book its names come from
// (models/phonebook/book_names.h): a book that cannot be read is a fault, once until it can be
// read again; the first read is a detail, each read again news, and a book read only in part a
// fault.
#pragma once

#include "models/phonebook/book_names.h"
#include "service/service_log.h"

namespace kalmir {

// The log must outlive the lookup that is handed the result.
TBookNames::TRenewed BookNamesLog(const TServiceLog& log);

}  // namespace kalmir
