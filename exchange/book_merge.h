// The import merges its entries into the phone book as the phone book's own merge does
// (models/phonebook/book_merge.h), the merge the program uses for a phone book file that
// another program changed; an imported entry is offered as it is.
#pragma once

#include "formats/book_import.h"
#include "models/phonebook/book_merge.h"
