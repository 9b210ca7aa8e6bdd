// One record of the phone book file, 48 bytes, the same in memory and on disk; also the data
// record of the record dialog (its two input lines take the fields as they stand).
//
//   offset size  field    capacity  content as the program writes it
//        0    8  Phone    7         the number; 7 characters when it comes from the record
//                                   dialog (padded with spaces) or from the call log
//        8   40  Comment  39        1 to 39 characters; " " stands for no comment
//
// The file is a run of these with no header and no count; the program writes them in
// ascending Phone order with distinct numbers and reads them in any order.
#pragma once

#include <cstddef>

#include "models/fields/counted_string.h"

namespace kalmir {

struct TBookRec {
  TCountedString<7> Phone;
  TCountedString<39> Comment;
};
static_assert(sizeof(TBookRec) == 48);
static_assert(offsetof(TBookRec, Phone) == 0);
static_assert(offsetof(TBookRec, Comment) == 8);

}  // namespace kalmir
