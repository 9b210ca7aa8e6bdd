// The program's command numbers and help contexts: one table for every subsystem.
//
// Commands below 256 can be disabled (the idle pass does so from the window in front);
// the broadcast and message codes are how windows and views find each other: the asker
// calls Message(Desktop, evBroadcast, code, nullptr) and the view that owns the code
// answers by clearing the event, so Message returns it.
#pragma once

#include <cstdint>

#include "tv/core/event.h"

namespace kalmir {

// The framework's own: cmQuit 1, cmMenu 3, cmZoom 5, cmResize 6, cmNext 7, cmHelp 9,
// cmOK 10, cmCancel 11, cmYes 12, cmSave 32, cmDosShell 36 (tv/core/event.h).
enum : uint16_t {
  cmTransfer = 102,
  cmDoTransfer = 105,     // What = evMessage, sent to the phone book window
  cmRunMaskSearch = 107,  // What = evMessage, posted for the call log view
  cmMaskSearch = 108,
  cmAbout = 109,
  cmNewRecord = 110,
  cmDeleteRecord = 111,
  cmEditRecord = 112,
  cmUpdateCalls = 113,
  cmSettings = 114,
  cmFindBookView = 115,    // broadcast: the phone book view answers
  cmRefreshCallLog = 116,  // broadcast: the call log view re-reads its size and redraws
  cmFindCallLogView = 117,
  cmFindCallLog = 118,
  cmFindBook = 119,
  cmSettingsDefault = 120,
  cmShowCursor = 121,
  cmUnmarkAll = 122,
  cmMark = 123,
  cmFindFrontWindow = 124,  // broadcast: the frontmost of the three program windows answers
};

// Help contexts: the topic of the help file and the status line hint.
enum : uint16_t {
  hcMaskDialog = 1,
  hcSearchWindow = 2,
  hcBookView = 3,
  hcCallLogView = 4,
  hcFileMenu = 11,
  hcAbout = 12,
  hcShell = 13,
  hcQuit = 14,
  hcUnitMenu = 15,
  hcUpdateCalls = 16,
  hcEditMenu = 17,
  hcShowCursor = 18,
  hcMark = 19,
  hcUnmarkAll = 20,
  hcNewRecord = 21,
  hcDeleteRecord = 22,
  hcEditRecord = 23,
  hcTransfer = 24,
  hcMaskSearch = 25,
  hcWindowMenu = 26,
  hcSettings = 27,
  hcSettingsDialog = 28,
  hcSave = 0xFF03,
  hcResize = 0xFF23,
  hcZoom = 0xFF24,
  hcNext = 0xFF25,
};

}  // namespace kalmir
