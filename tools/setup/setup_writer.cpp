#include "tools/setup/setup_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "models/settings/settings_file.h"
#include "platform/files/replace_file.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

namespace {

constexpr std::size_t kCallRecordSize = 22;

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// mkdir -p: every missing folder on the way is made.
bool MakeFolders(const std::string& folder, std::string& failed) {
  for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    const std::string part = folder.substr(0, pos);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      failed = part;
      return false;
    }
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    failed = folder;
    errno = ENOTDIR;
    return false;
  }
  return true;
}

std::string ReadWhole(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  if (!ok) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ok = !in.bad();
  return bytes;
}

// The phone book a repair looks for: the one the folder's settings name, a relative name
// taken in the folder; KALMIR.BOO when there are no settings to read.
std::string BookPathFor(const std::string& prefix) {
  bool ok = false;
  const std::string cfg = ReadWhole(prefix + std::string(kSettingsFileName), ok);
  if (!ok || cfg.size() < sizeof(TSettingsRec)) return prefix + "KALMIR.BOO";
  TSettingsRec rec;
  std::memcpy(&rec, cfg.data(), sizeof rec);
  const std::string name = DefaultBookNameOf(rec);
  return !name.empty() && name[0] == '/' ? name : prefix + name;
}

}  // namespace

std::string FreshSettingsBytes() {
  TSettingsRec rec;
  std::memset(&rec, 0, sizeof rec);
  AssignDefaultSettings(rec);
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

std::string FreshCallLogBytes() { return std::string(2 * kCallRecordSize, '\0'); }

int SetUpFolder(const TSetupOptions& options, std::ostream& out, std::ostream& err) {
  struct TFile {
    std::string Path;
    std::string Bytes;
  };
  const std::string prefix = options.Folder.empty() ? "" : options.Folder + "/";
  const std::string where = options.Folder.empty() ? "." : options.Folder;
  std::vector<TFile> files = {
      {prefix + std::string(kSettingsFileName), FreshSettingsBytes()},
      {prefix + "KALMIR.OPS", FreshCallLogBytes()},
      {options.Repair ? BookPathFor(prefix) : prefix + "KALMIR.BOO", FreshBookBytes()},
  };

  const std::string helpPath = prefix + "KALMIR.HLP";
  bool helpWanted = !(options.Repair && Exists(helpPath));
  bool helpMissing = false;
  if (helpWanted) {
    bool ok = false;
    std::string help = options.HelpFile.empty() ? std::string() : ReadWhole(options.HelpFile, ok);
    if (ok) {
      files.push_back({helpPath, std::move(help)});
    } else if (options.HelpFileRequired) {
      err << "kalmir-setup: cannot read the help file " << options.HelpFile << "\n";
      return 1;
    } else {
      helpMissing = true;
    }
  }

  if (options.Repair) {
    std::erase_if(files, [](const TFile& f) { return Exists(f.Path); });
    if (files.empty() && !helpMissing) {
      out << "kalmir-setup: nothing is missing in " << where << "\n";
      return 0;
    }
  } else {
    for (const TFile& f : files) {
      if (Exists(f.Path)) {
        err << "kalmir-setup: " << f.Path
            << " already exists; nothing was written (remove it first to start afresh, or "
               "write only what is missing with --repair)\n";
        return 1;
      }
    }
  }

  std::string failedFolder;
  if (!options.Folder.empty() && !MakeFolders(options.Folder, failedFolder)) {
    err << "kalmir-setup: cannot create the folder " << failedFolder << ": "
        << std::strerror(errno) << "\n";
    return 1;
  }

  std::vector<std::string> written;
  for (const TFile& f : files) {
    if (platform::CreateNewFile(f.Path, f.Bytes) != platform::kIoOk) {
      err << "kalmir-setup: cannot write " << f.Path << ": " << std::strerror(errno) << "\n";
      for (const std::string& w : written) unlink(w.c_str());
      return 1;
    }
    written.push_back(f.Path);
  }

  if (!written.empty()) {
    out << "kalmir-setup: wrote";
    for (const TFile& f : files)
      out << " " << (f.Path.rfind(prefix, 0) == 0 ? f.Path.substr(prefix.size()) : f.Path);
    out << " in " << where << "\n";
  }
  if (helpMissing) {
    out << "kalmir-setup: no help file at " << options.HelpFile
        << "; the program runs without help (copy KALMIR.HLP there later)\n";
  }
  return 0;
}

}  // namespace kalmir
