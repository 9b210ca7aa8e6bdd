#include "tools/setup/setup_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "models/settings/settings_file.h"

namespace kalmir {

namespace {

constexpr std::size_t kCallRecordSize = 22;
constexpr std::size_t kBookRecordSize = 48;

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

// Creates a new file with the bytes; fails rather than touch an existing one.
bool WriteNewFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = done == bytes.size() && fsync(fd) == 0;
  const int saved = errno;
  close(fd);
  if (!ok) {
    unlink(path.c_str());
    errno = saved ? saved : EIO;
  }
  return ok;
}

}  // namespace

std::string FreshSettingsBytes() {
  TSettingsRec rec;
  std::memset(&rec, 0, sizeof rec);
  AssignDefaultSettings(rec);
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

std::string FreshCallLogBytes() { return std::string(2 * kCallRecordSize, '\0'); }

std::string FreshBookBytes() {
  std::string bytes(2 * kBookRecordSize, '\0');
  // Entry 0: number "" (length 0). Entry 1: number " ". Both comments empty.
  bytes[kBookRecordSize] = 1;
  bytes[kBookRecordSize + 1] = ' ';
  return bytes;
}

int SetUpFolder(const TSetupOptions& options, std::ostream& out, std::ostream& err) {
  struct TFile {
    std::string Name;
    std::string Bytes;
  };
  std::vector<TFile> files = {
      {std::string(kSettingsFileName), FreshSettingsBytes()},
      {"KALMIR.OPS", FreshCallLogBytes()},
      {"KALMIR.BOO", FreshBookBytes()},
  };

  std::ifstream help(options.HelpFile, std::ios::binary);
  if (!options.HelpFile.empty() && help) {
    files.push_back({"KALMIR.HLP", std::string(std::istreambuf_iterator<char>(help),
                                               std::istreambuf_iterator<char>())});
    if (help.bad()) {
      err << "kalmir-setup: cannot read " << options.HelpFile << "\n";
      return 1;
    }
  } else if (options.HelpFileRequired) {
    err << "kalmir-setup: cannot read the help file " << options.HelpFile << "\n";
    return 1;
  }

  const std::string prefix = options.Folder.empty() ? "" : options.Folder + "/";
  for (const TFile& f : files) {
    if (Exists(prefix + f.Name)) {
      err << "kalmir-setup: " << prefix + f.Name
          << " already exists; nothing was written (remove it first to start afresh)\n";
      return 1;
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
    const std::string path = prefix + f.Name;
    if (!WriteNewFile(path, f.Bytes)) {
      err << "kalmir-setup: cannot write " << path << ": " << std::strerror(errno) << "\n";
      for (const std::string& w : written) unlink(w.c_str());
      return 1;
    }
    written.push_back(path);
  }

  out << "kalmir-setup: wrote";
  for (const TFile& f : files) out << " " << f.Name;
  out << " in " << (options.Folder.empty() ? "." : options.Folder) << "\n";
  if (files.size() == 3) {
    out << "kalmir-setup: no help file at " << options.HelpFile
        << "; the program runs without help (copy KALMIR.HLP there later)\n";
  }
  return 0;
}

}  // namespace kalmir
