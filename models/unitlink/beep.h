// The alert that a call came in: twenty tones of 50 ms without a pause, alternately 800 Hz and
// 1000 Hz, about a second in all, through the platform speaker.
//
// With an event loop set (SetBeepLoop), Beep starts the tones and returns at once, and the
// program goes on meanwhile, a download that holds the loop for seconds included. The tones
// keep their 50 ms however late the loop wakes: the speaker is given the whole beep to play on
// its own clock (platform/sound/speaker.h: the sound system and the console tone), and the loop
// only learns when it is over. Where the speaker cannot (the terminal bell), each tone is sounded
// by a timer of the loop, all of them on one schedule fixed when the beep starts; a timer that
// comes more than kToneLateness after its tone began sounds nothing, and the tones missed
// meanwhile are left out, never sounded together. A beep asked for while one sounds follows
// it. Without a loop, Beep holds the caller for its second.
#pragma once

#include <chrono>

namespace platform {
class TEventLoop;
}

namespace kalmir {

// How late a tone sounded one by one may begin and still sound.
inline constexpr std::chrono::milliseconds kToneLateness{10};

void Beep();

// The loop the beeps run on, nullptr for none; a beep sounding on the old loop is ended.
void SetBeepLoop(platform::TEventLoop* loop);
// Ends the beep that sounds, and those waiting, at once.
void StopBeep();
bool BeepSounding();

}  // namespace kalmir
