#include "platform/serial/device_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/serial/device_holder.h"

namespace platform {
namespace {

bool Ours(const std::string& path) { return LockFileOwner(path) == getpid(); }

// Lock files this process holds, removed by exit() when their owner did not get to it. Never
// freed, so that it outlives every static destructor that might still release a lock.
std::vector<std::string>& HeldLocks() {
  static auto* locks = new std::vector<std::string>;
  return *locks;
}

// The same list as fixed buffers, for a crash handler, which may not allocate or take locks:
// a slot is marked free before it changes and taken only once its path is whole.
constexpr int kCrashSlots = 4;
struct TCrashSlot {
  std::atomic<bool> Taken{false};
  char Path[PATH_MAX];
};
TCrashSlot CrashSlots[kCrashSlots];

void NoteForCrash(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (TCrashSlot& slot : CrashSlots) {
    if (slot.Taken.load()) continue;
    std::memcpy(slot.Path, path.c_str(), path.size() + 1);
    slot.Taken.store(true);
    return;
  }
}

void ForgetForCrash(const std::string& path) {
  for (TCrashSlot& slot : CrashSlots)
    if (slot.Taken.load() && path == slot.Path) slot.Taken.store(false);
}

// The PID of a lock file, read with system calls alone.
int CrashSafeOwner(const char* path) {
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  long pid = 0;
  for (ssize_t i = 0; i < n; ++i) {
    if (text[i] == ' ') continue;
    if (text[i] < '0' || text[i] > '9') break;
    pid = pid * 10 + (text[i] - '0');
    if (pid > INT_MAX) return 0;
  }
  return static_cast<int>(pid);
}

void RemoveHeldLocks() {
  for (const std::string& path : HeldLocks())
    if (Ours(path)) unlink(path.c_str());
  HeldLocks().clear();
}

void HoldLock(const std::string& path) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(RemoveHeldLocks);
  }
  HeldLocks().push_back(path);
  NoteForCrash(path);
}

void DropLock(const std::string& path) {
  auto& locks = HeldLocks();
  auto it = std::find(locks.begin(), locks.end(), path);
  if (it == locks.end()) return;
  locks.erase(it);
  ForgetForCrash(path);
  if (Ours(path)) unlink(path.c_str());
}

// File times may come from a finer clock than time() reads, and so stand a little ahead of
// it: the age is taken to the nanosecond, and either side of now counts.
bool WrittenRecently(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t age = (int64_t{now.tv_sec} - st.st_mtim.tv_sec) * 1'000'000'000 +
                      (now.tv_nsec - st.st_mtim.tv_nsec);
  return std::llabs(age) < int64_t{TDeviceLock::kFreshSeconds} * 1'000'000'000;
}

enum class TVerdict { Stale, Live, Disregarded };

std::string IdsText(const uid_t (&ids)[3]) {
  std::string text;
  for (uid_t id : ids) text += (text.empty() ? "" : " ") + std::to_string(id);
  return text;
}

// What a lock file found in place is worth; why says it for one that is disregarded.
TVerdict Judge(const std::string& path, int owner, const std::string& device, std::string& why) {
  if (owner == 0 || !ProcessAlive(owner)) return TVerdict::Stale;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return TVerdict::Stale;
  uid_t ids[3];
  // Anyone may write a PID into a file; only the process's own user writing it makes it a
  // claim, and only a process that can be seen can be asked.
  if (!ProcessUserIds(owner, ids)) {
    why = "it names PID " + std::to_string(owner) +
          ", which cannot be seen here (another user's process behind a /proc that hides it)";
    return TVerdict::Disregarded;
  }
  if (st.st_uid != ids[0] && st.st_uid != ids[1] && st.st_uid != ids[2]) {
    why = "it names PID " + std::to_string(owner) + " (user ids " + IdsText(ids) +
          ") but was written by user id " + std::to_string(st.st_uid);
    return TVerdict::Disregarded;
  }
  switch (ProcessHoldsDevice(owner, device)) {
    case THolding::Holds:
    case THolding::Unknown:
      return TVerdict::Live;
    case THolding::DoesNotHold:
      return WrittenRecently(path) ? TVerdict::Live : TVerdict::Stale;
  }
  return TVerdict::Live;
}

// Lock files named already, so that a port opened again and again names each one once.
std::set<std::string>& NotedLocks() {
  static auto* noted = new std::set<std::string>;
  return *noted;
}

}  // namespace

int LockFileOwner(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32] = {};
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  long pid = std::strtol(text, nullptr, 10);
  return pid > 0 && pid <= INT_MAX ? static_cast<int>(pid) : 0;
}

TPortProblem TDeviceLock::Take(const std::string& device) {
  TPortProblem problem;
  problem.Device = device;
  if (Folder.empty() || access(Folder.c_str(), W_OK) != 0) return {};
  const std::string path = Folder + "/LCK.." + device.substr(device.rfind('/') + 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char text[16];
      int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
      bool written = write(fd, text, length) == length;
      int error = errno;
      close(fd);
      if (!written) {
        unlink(path.c_str());
        problem.Kind = TPortProblemKind::Failed;
        problem.Error = error;
        problem.Detail = "lock file " + path;
        return problem;
      }
      Held = path;
      HoldLock(path);
      return {};
    }
    if (errno != EEXIST) {
      problem.Kind = TPortProblemKind::Failed;
      problem.Error = errno;
      problem.Detail = "lock file " + path;
      return problem;
    }
    const int owner = LockFileOwner(path);
    std::string why;
    const TVerdict verdict = Judge(path, owner, device, why);
    if (verdict == TVerdict::Live) {
      problem.Kind = TPortProblemKind::Busy;
      problem.HolderPid = owner;
      problem.HolderName = ProcessName(owner);
      return problem;
    }
    // Stale: taken over, where this user may remove it. In a sticky folder such as /run/lock
    // another user's file stays, and is disregarded like one that claims too much.
    if (verdict == TVerdict::Stale && unlink(path.c_str()) != 0 && errno != ENOENT) {
      if (errno != EPERM && errno != EACCES) {
        problem.Kind = TPortProblemKind::Failed;
        problem.Error = errno;
        problem.Detail = "stale lock file " + path;
        return problem;
      }
      why = "it is stale, but another user's file that cannot be removed here";
    }
    if (!why.empty()) {
      Disregard(path, owner, why);
      return {};
    }
  }
  // Someone else wrote a lock between our take-over and our own attempt.
  problem.Kind = TPortProblemKind::Busy;
  problem.HolderPid = LockFileOwner(path);
  problem.HolderName = ProcessName(problem.HolderPid);
  return problem;
}

void TDeviceLock::Disregard(const std::string& path, int owner, const std::string& why) {
  struct stat st;
  std::string key = path + " " + std::to_string(owner);
  if (lstat(path.c_str(), &st) == 0)
    key += " " + std::to_string(st.st_uid) + " " + std::to_string(st.st_ino);
  if (!NotedLocks().insert(key).second) return;
  const std::string line = "lock file " + path + " disregarded: " + why +
                           "; the device's own locks (flock, TIOCEXCL) guard it alone";
  if (Note) {
    Note(line);
    return;
  }
  const std::string text = "kalmir: " + line + "\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

void RemoveLocksAtCrash() {
  const int self = getpid();
  for (TCrashSlot& slot : CrashSlots) {
    if (!slot.Taken.load()) continue;
    if (CrashSafeOwner(slot.Path) == self) unlink(slot.Path);
    slot.Taken.store(false);
  }
}

void TDeviceLock::Release() {
  if (Held.empty()) return;
  DropLock(Held);
  Held.clear();
}

}  // namespace platform
