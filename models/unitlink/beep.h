// The alert that a call came in: twenty tones of 50 ms without a pause, alternately 800 Hz and
// 1000 Hz, about a second in all, through the platform speaker.
//
// With an event loop set (SetBeepLoop), Beep starts the tones and returns at once: the end of
// each tone is a timer of the loop, all of them on one schedule fixed when the beep starts, so
// the tones keep their lengths however late the loop wakes; the program goes on meanwhile. A
// beep asked for while one sounds follows it. Without a loop, Beep holds the caller for its
// second.
#pragma once

namespace platform {
class TEventLoop;
}

namespace kalmir {

void Beep();

// The loop the beeps run on, nullptr for none; a beep sounding on the old loop is ended.
void SetBeepLoop(platform::TEventLoop* loop);
// Ends the beep that sounds, and those waiting, at once.
void StopBeep();
bool BeepSounding();

}  // namespace kalmir
