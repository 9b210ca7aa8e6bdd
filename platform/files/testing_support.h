// Test support shared by the suites of every layer: a fresh current folder per test, and a
// way to run code that ends the process (the run-time stop, the exits for missing files) in a
// child process and look at what it printed and how it ended.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <limits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/file_write.h"

namespace platform::fixtures {

// Each test runs in a folder of its own under the system's temporary folder, made current for
// the test and removed with everything in it afterwards.
class TTempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    OldDir = cwd;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kalmir-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    ASSERT_EQ(chdir(Dir.c_str()), 0);
  }
  void TearDown() override {
    if (!OldDir.empty()) {
      EXPECT_EQ(chdir(OldDir.c_str()), 0);
    }
    if (!Dir.empty()) {
      nftw(
          Dir.c_str(),
          [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); },
          16, FTW_DEPTH | FTW_PHYS);
    }
  }

  std::string Dir;
  std::string OldDir;
};

inline void WriteFileBytes(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

struct TChildResult {
  int ExitCode = -1;  // the exit code, or -1 when a signal ended the child
  int Signal = 0;
  std::string Out;  // what it wrote on standard output
  std::string Err;  // and on standard error
};

// Runs body in a child process with standard input from /dev/null and both output streams
// captured. A body that returns ends the child with exit code 0.
inline TChildResult RunInChild(const std::function<void()>& body) {
  std::fflush(nullptr);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  TChildResult result;
  if (!out || !err) {
    ADD_FAILURE() << "no temporary file for the child's output";
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
  auto slurp = [](std::FILE* f) {
    std::string text;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
  };
  result.Out = slurp(out);
  result.Err = slurp(err);
  return result;
}

// For tests of permission checks, which root passes by: inside a child process, become the
// unprivileged user "nobody" when running as root. The test's folder must let that user in.
// Returns false when that could not be done.
inline bool DropRootInChild() {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

// For tests of a full disk, inside a child process: SmallDiskInChild makes the current folder
// an empty disk of its own, and FillDisk later takes the room that is left, so that writes
// fail with ENOSPC from then on. Where the system lets the test mount one, the disk is a small
// tmpfs over the folder, in a mount namespace of the child's own that goes with it; elsewhere
// the folder is emptied and every write of the platform layer fails once its room is gone.
enum class TFullDisk { None, Mounted, Injected };

// The room the injected disk has left.
inline std::size_t InjectedRoom = 0;

inline TFullDisk SmallDiskInChild() {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return TFullDisk::None;
  if (unshare(CLONE_NEWNS) == 0 &&
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
      mount("tmpfs", cwd, "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") == 0) {
    // The old folder is still the current one, under the mount: step onto the new disk.
    return chdir(cwd) == 0 ? TFullDisk::Mounted : TFullDisk::None;
  }
  DIR* d = opendir(".");
  if (!d) return TFullDisk::None;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") remove(name.c_str());
  }
  closedir(d);
  InjectedRoom = 256 * 1024;
  PWriteCall = [](int fd, const void* data, std::size_t n, off_t offset) -> ssize_t {
    if (InjectedRoom == 0) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t done = pwrite(fd, data, n < InjectedRoom ? n : InjectedRoom, offset);
    if (done > 0) InjectedRoom -= static_cast<std::size_t>(done);
    return done;
  };
  return TFullDisk::Injected;
}

// Takes the rest of the disk. A mounted disk has whole pages: a file that grows into a page
// of its own fails at once, while the last page of each file there keeps its slack; the
// injected disk keeps slack bytes for the next writes, so that both fail at the same byte for
// a file that ends slack bytes before a page boundary.
inline void FillDisk(TFullDisk disk, std::size_t slack) {
  if (disk == TFullDisk::Injected) {
    InjectedRoom = slack;
    return;
  }
  const int fd = open("filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  static const char page[4096] = {};
  while (write(fd, page, sizeof page) > 0) {
  }
  close(fd);
}

}  // namespace platform::fixtures
