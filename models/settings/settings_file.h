// The program's settings: one 88-byte record, the global Settings, kept in "kalmir.cfg" of the
// data folder (models/datafolder/data_folder.h names its path; the current folder's by
// default). The file is never created at start-up (without it the program does not
// start) and is written back only when the user confirms the settings dialog.
//
// TSettingsRec, little-endian, the same bytes in memory and on disk:
//   offset size  field            meaning
//        0    2  PortIndex        0..3 = COM1..COM4
//        2    2  RememberFlags    bit 0: keep calls with no digit identified,
//                                 bit 1: keep calls identified in part; other bits kept as read
//        4    2  Options          bit 0: fetch the calls at start-up,
//                                 bit 1: ask for a comment on transfer; other bits kept as read
//        6   80  DefaultBookName  length byte (0..79), then 79 cp866 characters; the bytes
//                                 beyond the length are written back as they stand
//       86    2  Reserved         not used; written back as read
// Nothing is validated: the values are used as stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalmir {

struct TSettingsRec {
  uint16_t PortIndex;
  uint16_t RememberFlags;
  uint16_t Options;
  uint8_t DefaultBookName[80];  // [0] is the length, [1..79] the characters
  uint16_t Reserved;
};
static_assert(sizeof(TSettingsRec) == 88);
static_assert(offsetof(TSettingsRec, DefaultBookName) == 6);
static_assert(offsetof(TSettingsRec, Reserved) == 86);

inline constexpr uint16_t kRememberUnidentified = 0x0001;
inline constexpr uint16_t kRememberPartial = 0x0002;
inline constexpr uint16_t kOptionAutoUpdate = 0x0001;
inline constexpr uint16_t kOptionAskComment = 0x0002;

inline constexpr std::string_view kSettingsFileName = "kalmir.cfg";

extern TSettingsRec Settings;

// The defaults of the settings dialog: COM2, both kinds of calls kept, no options,
// "KALMIR.BOO", Reserved 0. Only the first 10 name characters are assigned; the bytes after
// them keep what they held.
void AssignDefaultSettings(TSettingsRec& rec);

// DefaultBookName as a string, its length byte trusted no further than the field's 79
// characters.
std::string DefaultBookNameOf(const TSettingsRec& rec);

// The folder that names read from the settings file at path (the phone book's) must stay
// within: the file's own folder when others may change the file (platform/files/safe_open.h
// OthersMayChange: a member of the group chose them); empty when the settings are this
// user's alone and a name may lead anywhere, a full path included.
std::string SettingsBound(std::string_view path = kSettingsFileName);

// The settings as a reader that never writes them takes them (the service, the data
// commands): the file at path opened for reading only, by the link rule of
// platform/files/safe_open.h, record 0 read and the file closed again. Code is an I/O error number,
// kIoOk with rec filled; Opened says whether the failure came after the open (a file shorter
// than one record is a read error).
struct TSettingsRead {
  int Code = 0;
  bool Opened = false;
};
TSettingsRead ReadSettingsFile(std::string_view path, TSettingsRec& rec);

// First half of reading at start-up, before the screen exists: opens the settings file at path
// for reading and writing. When it cannot, writes "Не могу открыть файл kalmir.cfg" on the
// console (and, when the file is missing, the command that writes the missing files) and ends
// the process with exit code 1.
// readOnlyIfRefused: a file the user may not write is opened for reading only (a folder with
// no unit, where the settings are the collector's); saving them later fails as any save does.
void OpenSettings(std::string_view path = kSettingsFileName, bool readOnlyIfRefused = false);
// Second half, once the framework is up: reads record 0 into Settings and closes the file.
// A failure there (a file shorter than one record) is the run-time I/O stop.
void LoadSettings();

// Replaces the settings file at path by a file of exactly one record, Settings
// (platform/files/replace_file.h: crash-safe, never more than the user may do, owner and mode
// kept). Returns kIoOk, or the I/O error number of whatever failed; the old file then stays as it
// was. The caller reports a failure: the program runs on with Settings as they are.
int WriteSettings(std::string_view path = kSettingsFileName);

}  // namespace kalmir
