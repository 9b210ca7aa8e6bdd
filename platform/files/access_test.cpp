#include "platform/files/access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/testing_support.h"

namespace platform {
namespace {

using fixtures::RunInChild;

// Numbers no account of the machine has, so no name stands in for them.
constexpr uid_t kMember = 64001;
constexpr gid_t kFolderGroup = 64002;

class FolderAccessTest : public fixtures::TTempDirTest {};

TEST_F(FolderAccessTest, ReasonsOtherThanPermissionAreTheErrorAlone) {
  EXPECT_EQ(FolderAccessLine("missing", ENOENT),
            "cannot use the data folder missing: No such file or directory");
}

// A folder of a group that the user is outside: the line names the group and the command that
// lets the user in; one whose group would not help names owner and group to ask.
TEST_F(FolderAccessTest, PermissionNamesTheGroupToJoin) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another group";
  struct TCase {
    mode_t Mode;
    const char* Expected;
  } cases[] = {
      {02770,
       "cannot use the data folder calls: Permission denied; it is open to group 64002, which "
       "user 64001 is not in; run sudo usermod -aG 64002 64001, then log in again"},
      {0700,
       "cannot use the data folder calls: Permission denied (owner root, group 64002); ask the "
       "owner for access"},
  };
  // The member must reach the folder to be refused by it.
  ASSERT_EQ(chmod(".", 0755), 0);
  for (const TCase& c : cases) {
    ASSERT_EQ(mkdir("calls", 0700), 0);
    ASSERT_EQ(chown("calls", 0, kFolderGroup), 0);
    ASSERT_EQ(chmod("calls", c.Mode), 0);
    const fixtures::TChildResult r = RunInChild([] {
      if (setgroups(0, nullptr) != 0 || setgid(kMember) != 0 || setuid(kMember) != 0) _exit(3);
      const int error = chdir("calls") == 0 ? 0 : errno;
      printf("%s", FolderAccessLine("calls", error).c_str());
    });
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, c.Expected);
    ASSERT_EQ(rmdir("calls"), 0);
  }
}

}  // namespace
}  // namespace platform
