#include "vocabulary/list_cursors.h"

namespace kalmir {

bool CursorShown = false;
bool BookCursorShown = false;

}  // namespace kalmir
