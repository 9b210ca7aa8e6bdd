#include "vocabulary/program_windows.h"

namespace kalmir {

tv::TView* SearchWindow = nullptr;
TBookOfView BookOfView = nullptr;

}  // namespace kalmir
