#include "models/settings/settings_file.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/file_write.h"
#include "platform/files/record_file.h"
#include "platform/files/replace_file.h"
#include "platform/files/safe_open.h"
#include "platform/runtime/console.h"
#include "platform/runtime/run_error.h"
#include "tv/base/cp866.h"

namespace kalmir {

// The record is copied to and from the file as it lies in memory.
static_assert(std::endian::native == std::endian::little);

TSettingsRec Settings{};

namespace {

// Open from the first half of reading to the second, at no other time.
platform::TRecordFile SettingsFile(sizeof(TSettingsRec));

[[noreturn]] void CannotOpen(int code) {
  using namespace tv::literals;
  std::string line("Не могу открыть файл "_cp);
  line += kSettingsFileName;
  line += '\n';
  platform::WriteConsole(line);
  if (code == platform::kIoFileNotFound) platform::WriteMissingFileHint();
  std::exit(platform::kExitFileMissing);
}

}  // namespace

void AssignDefaultSettings(TSettingsRec& rec) {
  static constexpr std::string_view kName = "KALMIR.BOO";
  rec.PortIndex = 1;
  rec.RememberFlags = kRememberUnidentified | kRememberPartial;
  rec.Options = 0;
  rec.DefaultBookName[0] = static_cast<uint8_t>(kName.size());
  std::memcpy(rec.DefaultBookName + 1, kName.data(), kName.size());
  rec.Reserved = 0;
}

std::string DefaultBookNameOf(const TSettingsRec& rec) {
  const std::size_t length = rec.DefaultBookName[0] < 79 ? rec.DefaultBookName[0] : 79;
  return std::string(reinterpret_cast<const char*>(rec.DefaultBookName + 1), length);
}

std::string SettingsBound(std::string_view path) {
  const std::string name(path);
  return platform::OthersMayChange(name) ? platform::FolderOf(name) : std::string();
}

TSettingsRead ReadSettingsFile(std::string_view path, TSettingsRec& rec) {
  platform::TRecordFile file(sizeof(TSettingsRec));
  TSettingsRead read;
  read.Code = file.ResetReadOnly(path);
  if (read.Code != platform::kIoOk) return read;
  read.Opened = true;
  TSettingsRec got{};
  read.Code = file.Read(&got);
  if (read.Code == platform::kIoOk) rec = got;
  return read;
}

void OpenSettings(std::string_view path, bool readOnlyIfRefused) {
  int code = SettingsFile.Reset(path);
  if (code == platform::kIoAccessDenied && readOnlyIfRefused)
    code = SettingsFile.ResetReadOnly(path);
  if (code != platform::kIoOk) CannotOpen(code);
}

void LoadSettings() {
  platform::CheckedSeek(SettingsFile, 0);
  platform::CheckedRead(SettingsFile, &Settings);
  platform::CheckedClose(SettingsFile);
}

int WriteSettings(std::string_view path) {
  return platform::ReplaceFile(
             path, std::string_view(reinterpret_cast<const char*>(&Settings), sizeof Settings))
      .Code;
}

}  // namespace kalmir
