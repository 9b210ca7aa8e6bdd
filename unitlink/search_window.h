// The search results window while one is on the desktop, nullptr otherwise. The search sets
// it; the idle pass compares the window in front with it. Defined here, in the header, so the
// search can set it without linking this library.
#pragma once

namespace tv {
class TView;
}

namespace kalmir {

inline tv::TView* SearchWindow = nullptr;

}  // namespace kalmir
