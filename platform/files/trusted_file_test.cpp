/*
 * Checks the reasons TrustedProgram and TrustedOwners give, word for word. Root builds one tree of
 * folders, files and links under Base, then each table row is judged in a forked child that has
 * become kTestUser. The child passes back only success or failure through its exit code, so it
 * prints a mismatch to standard error itself.
 */
#include "platform/files/trusted_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/files/testing_trust.h"

namespace platform {
namespace {

using fixtures::kOtherUser;
using fixtures::kTestUser;

class TrustedFileTest : public fixtures::TTrustTreeTest {};

// Every part on the way to a program, links followed, as a user who is not root judges it.
TEST_F(TrustedFileTest, AProgramIsTrustedOnlyWhenItAndEveryFolderAboveAreTheUsersOrRoots) {
  const std::string ok = Folder("ok", 0, 0755);
  const std::string gw = Folder("gw", 0, 0775);
  const std::string theirs = Folder("theirs", kOtherUser, 0755);
  const std::string mine = Folder("mine", kTestUser, 0755);
  // The sticky bit does not excuse the write bits for group and others, and it shows in the reason
  // as mode 1777.
  const std::string sticky = Folder("sticky", 0, 01777);
  Folder("ok/sub", 0, 0755);
  File("ok/root", 0, 0755);
  File("ok/self", kTestUser, 0700);
  File("ok/other", kOtherUser, 0755);
  File("ok/group", kTestUser, 0775);
  File("ok/world", 0, 0757);
  File("gw/prog", 0, 0755);
  File("theirs/prog", 0, 0755);
  File("mine/prog", kTestUser, 0755);
  File("sticky/prog", 0, 0755);
  Link("ok/link", "root", 0);
  // Walked from the folder holding the link: .. leads to Base, ok comes back down, . is skipped
  // and root is reached.
  Link("ok/up", "../ok/./root", 0);
  // The absolute target restarts the walk at /, which stops at gw, so the reason names gw and not
  // the link.
  Link("ok/away", gw + "/prog", 0);
  Link("gw/link", ok + "/root", 0);
  // Each reading puts the same name back, until the 41st link passes kMaxLinks and gives ELOOP.
  Link("ok/loop", "loop", 0);
  const std::string a = "uid 64001";
  struct TCase {
    std::string Path;
    std::string Problem;  // empty: trusted
  } cases[] = {
      {ok + "/root", ""},
      {ok + "/self", ""},
      {mine + "/prog", ""},
      {ok + "/link", ""},
      {ok + "/up", ""},
      {ok + "/other", ok + "/other belongs to " + a},
      {ok + "/group", ok + "/group may be written by its group or others (mode 0775)"},
      {ok + "/world", ok + "/world may be written by its group or others (mode 0757)"},
      {gw + "/prog", gw + " may be written by its group or others (mode 0775)"},
      {theirs + "/prog", theirs + " belongs to " + a},
      {sticky + "/prog", sticky + " may be written by its group or others (mode 1777)"},
      {ok + "/away", gw + " may be written by its group or others (mode 0775)"},
      {gw + "/link", gw + " may be written by its group or others (mode 0775)"},
      {ok + "/missing", ok + "/missing: No such file or directory"},
      {ok + "/sub", ok + "/sub is a folder, not a program"},
      {ok + "/root/x", ok + "/root: Not a directory"},
      {ok + "/loop", ok + "/loop: Too many levels of symbolic links"},
      {"ok/root", "ok/root is not an absolute path"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(AsTestUser([&] {
      const text::TStatus trusted = TrustedProgram(c.Path, kTestUser);
      const std::string got = trusted ? "" : trusted.Error().Message;
      if (got != c.Problem) std::fprintf(stderr, "%s: got \"%s\"\n", c.Path.c_str(), got.c_str());
      return got == c.Problem;
    })) << c.Path
        << " should give \"" << c.Problem << "\"";
  }
}

TEST(TrustedOwnersTest, NameTheUserOrTheNumber) {
  EXPECT_EQ(TrustedOwners(0), "root");
  // With no account for the number, the "uid " prefix keeps "the user " out of the text.
  EXPECT_EQ(TrustedOwners(kOtherUser), "uid 64001 or root");
}

}  // namespace
}  // namespace platform
