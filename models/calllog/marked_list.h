// The marked calls: the contract between the call log view, which marks calls, and the phone
// book window's transfer, which takes their numbers into the phone book and empties the list.
//
// MarkedList holds TCallRefs in the order of marking and owns them (emptying the list
// destroys them). The same record may be marked more than once; nothing checks. MarksPresent
// is set and cleared together with the list's changes by whoever changes it; it is not
// recomputed from the count. Everything here lives on the one event-loop thread.
#pragma once

#include <string>
#include <utility>

#include "models/calllog/call_record.h"
#include "tv/base/collection.h"

namespace kalmir {

// One record of the call log: its number in the file and the call's number as stored there.
// Also the item of a search result list, where Number stays empty.
class TCallRef : public tv::TObject {
 public:
  TCallRef(TCallRecNo recNo, std::string number) : RecNo(recNo), Number(std::move(number)) {}

  TCallRecNo RecNo;
  std::string Number;
};

// Created by the call log view's constructor; nullptr before.
extern tv::TCollection* MarkedList;
// True once a mark was added, false after the list was emptied.
extern bool MarksPresent;

// Makes MarkedList (room for 1, growing by 3) unless it exists already.
void CreateMarkedList();

}  // namespace kalmir
