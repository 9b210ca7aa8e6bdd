#include "platform/files/secret_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/files/testing_support.h"

namespace platform {
namespace {

class SecretFileTest : public fixtures::TTempDirTest {};

// What each kind of file gives: the secret, or the one problem, and a warning when others may
// read it. None of them waits or reads more than the bound.
TEST_F(SecretFileTest, OnlyTheFirstLineOfARegularFileWithinTheBound) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);  // nobody ever writes it: opening must not wait
  mkdir("folder", 0700);
  fixtures::WriteFileBytes("long", std::string(kMaxSecretFileLine + 1, 'x') + "\n");
  fixtures::WriteFileBytes("endless", std::string(3 * kMaxSecretFileLine, 'y'));
  fixtures::WriteFileBytes("exact", std::string(kMaxSecretFileLine, 'z') + "\nrest\n");
  fixtures::WriteFileBytes("crlf", "s3cret\r\nsecond\n");
  fixtures::WriteFileBytes("noend", "s3cret");
  fixtures::WriteFileBytes("shared", "s3cret\n");
  chmod("crlf", 0600);
  chmod("noend", 0600);
  chmod("exact", 0600);
  chmod("shared", 0640);
  struct TCase {
    const char* Path;
    std::string Secret, Problem, Warning;
  } cases[] = {
      {"crlf", "s3cret", "", ""},
      {"noend", "s3cret", "", ""},
      {"exact", std::string(kMaxSecretFileLine, 'z'), "", ""},
      {"/dev/zero", "", "\"/dev/zero\" is not a regular file", ""},
      {"fifo", "", "\"fifo\" is not a regular file", ""},
      {"folder", "", "\"folder\" is not a regular file", ""},
      {"long", "", "the first line of \"long\" is longer than 4096 bytes", ""},
      {"endless", "", "the first line of \"endless\" is longer than 4096 bytes", ""},
      {"missing", "", "cannot read \"missing\": No such file or directory", ""},
      {"shared", "s3cret", "",
       "\"shared\" may be read by its group or others (mode 0640); chmod go-r keeps the password "
       "to its owner"},
  };
  for (const auto& c : cases) {
    const text::TResult<TSecretRead> read = ReadSecretFile(c.Path);
    EXPECT_EQ(read ? read->Secret : "", c.Secret) << c.Path;
    EXPECT_EQ(read ? "" : read.Error().Message, c.Problem) << c.Path;
    EXPECT_EQ(read ? read->Warning : "", c.Warning) << c.Path;
  }
}

// In a folder others may write, a link is followed only when it is the user's, the folder's
// owner's or root's; a member's link to someone's private file is not.
TEST_F(SecretFileTest, ALinkSomeoneElsePlantedInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to own a link as another user";
  fixtures::WriteFileBytes("private", "s3cret\n");
  chmod("private", 0600);
  ASSERT_EQ(symlink("private", "mine"), 0);
  ASSERT_EQ(symlink("private", "planted"), 0);
  ASSERT_EQ(lchown("planted", 64001, 64001), 0);
  chmod(".", 0770);
  EXPECT_EQ(ReadSecretFile("mine")->Secret, "s3cret");
  EXPECT_EQ(ReadSecretFile("planted").Error().Message,
            "cannot read \"planted\": a link someone else put there is not followed");
  chmod(".", 0700);  // the folder is root's alone: root's own choice of links is followed
  EXPECT_EQ(ReadSecretFile("planted")->Secret, "s3cret");
}

}  // namespace
}  // namespace platform
