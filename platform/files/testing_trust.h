// Support for tests of who may change a file: a folder tree of the test's own in the current
// folder (the build tree, whose folders belong to root or the user and are writable by nobody
// else, unlike /tmp), files given owners and modes in it, and a body run in a child process
// under an unused numeric user id, as setpriv --reuid would run it, without an account.
// Tests that give files to other users need root and skip with a message otherwise.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/files/testing_support.h"

namespace platform::fixtures {

// Ids no account of a test machine has: the process's own and someone else's.
inline constexpr uid_t kTestUser = 64000;
inline constexpr uid_t kOtherUser = 64001;

class TTrustTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the cases give files to other users";
    char base[] = "trust-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    Base = std::string(cwd) + "/" + base;
    chmod(Base.c_str(), 0755);
    for (std::string up = cwd; !up.empty(); up = up.substr(0, up.rfind('/'))) {
      struct stat st {};
      if (stat(up.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        GTEST_SKIP() << up << " is not root's alone: the cases need a folder tree that is";
      }
    }
  }
  void TearDown() override {
    if (Base.empty()) return;
    nftw(
        Base.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }

  // A folder or file under Base with its owner and mode; a file holds text.
  std::string Folder(const std::string& name, uid_t owner, mode_t mode) const {
    const std::string path = Base + "/" + name;
    mkdir(path.c_str(), 0700);
    EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }
  std::string File(const std::string& name, uid_t owner, mode_t mode,
                   const std::string& text = "#!/bin/sh\n") const {
    const std::string path = Base + "/" + name;
    WriteFileBytes(path, text);
    EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }
  std::string Link(const std::string& name, const std::string& target, uid_t owner) const {
    const std::string path = Base + "/" + name;
    EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(lchown(path.c_str(), owner, owner), 0);
    return path;
  }

  // Runs body as kTestUser (no other groups) in a child; true when body returned true.
  static bool AsTestUser(const std::function<bool()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const bool dropped = setgroups(0, nullptr) == 0 &&
                           setresgid(kTestUser, kTestUser, kTestUser) == 0 &&
                           setresuid(kTestUser, kTestUser, kTestUser) == 0;
      _exit(dropped && body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string Base;
};

}  // namespace platform::fixtures
