// Test support for what one member of a shared data folder can do to another: a folder set up
// as the service's unit sets it up (group-writable, set-group-ID, owned by the service's user),
// a member's private folder beside it, and a way to run code as a member. The users are unused
// numeric ids, never accounts: only root can act as them, so a test on this fixture is skipped,
// with a message, when it runs as anyone else.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/files/testing_support.h"

namespace platform::fixtures {

inline constexpr gid_t kGroup = 64000;    // the folder's group
inline constexpr uid_t kMemberA = 64001;  // the member whose files are at stake
inline constexpr uid_t kMemberB = 64002;  // the member who plants links
inline constexpr uid_t kService = 64003;  // the folder's owner

// Runs body in a child process as uid, with uid as its group too and groups as its
// supplementary groups: what `setpriv --reuid=uid --regid=uid --groups=...` (--clear-groups
// for none) makes of a process, done with the same calls so that the body is this test's code.
inline TChildResult RunAsUser(uid_t uid, const std::vector<gid_t>& groups,
                              const std::function<void()>& body) {
  return RunInChild([&] {
    if (setgroups(groups.size(), groups.data()) != 0 || setresgid(uid, uid, uid) != 0 ||
        setresuid(uid, uid, uid) != 0)
      _exit(99);
    body();
  });
}

// A member of the group.
inline TChildResult RunAsMember(uid_t uid, const std::function<void()>& body) {
  return RunAsUser(uid, {kGroup}, body);
}

// In the test's folder (Dir): "shared", mode 2770, the service's and the group's, and "a",
// member A's own (0700) with her private "notes.txt" (0600, "private").
class TSharedFolderTest : public TTempDirTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two members of a group";
    TTempDirTest::SetUp();
    ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
    Shared = Dir + "/shared";
    Private = Dir + "/a";
    Notes = Private + "/notes.txt";
    MakeFolder(Shared, kService, kGroup, 02770);
    MakeFolder(Private, kMemberA, kMemberA, 0700);
    MakeFile(Notes, "private", kMemberA, kMemberA, 0600);
  }

  static void MakeFolder(const std::string& path, uid_t owner, gid_t group, mode_t mode) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  static void MakeFile(const std::string& path, const std::string& bytes, uid_t owner, gid_t group,
                       mode_t mode) {
    WriteFileBytes(path, bytes);
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  // A symbolic link at path to target, made by owner.
  static void MakeLink(const std::string& target, const std::string& path, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(lchown(path.c_str(), owner, kGroup), 0);
  }

  std::string Shared, Private, Notes;
};

}  // namespace platform::fixtures
