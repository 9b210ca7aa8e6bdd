// The end of a run that something outside asked for (platform/process/process_end.h): SIGHUP,
// SIGTERM, SIGINT, or the terminal going away. It ends the run from wherever the program noticed
// it, the same way every time:
//   1. the beep stops;
//   2. a phone book with unsaved changes goes to its side file (models/phonebook/
//      book_side_file.h); the book file itself is not touched, nor is anything else;
//   3. the call log file is closed;
//   4. the port is let go, and with it its UUCP lock file;
//   5. the terminal, where there still is one, is given back;
//   6. the outlets end (app/terminal_outlets.h): MQTT says "offline";
//   7. the process exits with 128 + the signal (129 for a terminal that went away).
// A side file that cannot be written is said on standard error, once the terminal is back.
// Nothing here waits on the user, so the end comes within milliseconds; only a broker that
// takes "offline" slowly may hold it, and never more than two seconds.
#pragma once

namespace kalmir {

class TCallerApp;

[[noreturn]] void EndRunFromOutside(TCallerApp& app, int signal);

}  // namespace kalmir
