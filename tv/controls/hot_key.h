// Highlighted letters of control titles. A title marks its letter with "~" ("~O~K",
// "O~K~"); the control reacts to Alt plus that letter from anywhere in its dialog and, where
// the control allows it, to the plain letter. Letters compare without case, Cyrillic ones
// by their cp866 capital.
#pragma once

#include <cstdint>
#include <string_view>

#include "tv/core/event.h"

namespace tv {

// The cp866 capital of a letter; any other byte unchanged.
uint8_t UpperCp866(uint8_t c);

// The capital of the first highlighted character of a title, or 0 when none is marked.
uint8_t HotKey(std::string_view title);

// True when the key event is Alt plus hot or, with plainToo, the plain character hot in
// either case. hot 0 matches nothing.
bool IsHotKey(const TEvent& event, uint8_t hot, bool plainToo);

}  // namespace tv
