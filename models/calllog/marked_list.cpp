#include "models/calllog/marked_list.h"

namespace kalmir {

tv::TCollection* MarkedList = nullptr;
bool MarksPresent = false;

void CreateMarkedList() {
  if (!MarkedList) MarkedList = new tv::TCollection(1, 3);
}

}  // namespace kalmir
