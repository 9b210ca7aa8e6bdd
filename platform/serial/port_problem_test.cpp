/*
 * Checks the two text builders on problems filled in by hand, so no device is opened. Problem and
 * ViaLink make the values; a table then lists fragments that the English and Russian texts must
 * contain, and some the English must not. Each Russian text in the table is also decoded by
 * CodePoints and held to the characters FitsTheMessageBox accepts. Two further tests cover the
 * empty problem and control characters in names.
 */
#include "platform/serial/port_problem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace platform {
namespace {

using K = TPortProblemKind;

// Code points of UTF-8 text; -1 for a broken sequence.
std::vector<long> CodePoints(const std::string& text) {
  std::vector<long> points;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the number of bytes that follow: 0 for ASCII, 1 for 110xxxxx, 2 for
    // 1110xxxx. Anything else, including the lead of a four-byte sequence, counts as broken.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : -1;
    // A sequence cut off by the end of the text is broken too. The points gathered so far are
    // dropped, so the caller sees just -1.
    if (extra < 0 || i + extra >= text.size()) return {-1};
    // The shifted mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three. For "ё",
    // bytes D1 91, 0xD1 gives 0x11; shifted by 6 and joined with 0x11 that makes 0x451.
    long cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
      cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(cp);
    i += 1 + extra;
  }
  return points;
}

// The message box shows code page 866: printable ASCII and the Russian alphabet only.
bool FitsTheMessageBox(const std::string& text) {
  // The -1 of a broken sequence lies outside every range, so it fails here as well. 0x401 and
  // 0x451 are Ё and ё, which stand apart from the block 0x410 to 0x44F.
  for (long cp : CodePoints(text))
    if (!((cp >= 0x20 && cp < 0x7F) || (cp >= 0x410 && cp <= 0x44F) || cp == 0x401 || cp == 0x451))
      return false;
  return true;
}

TPortProblem Problem(K kind, std::string device) {
  TPortProblem p;
  p.Kind = kind;
  p.Device = std::move(device);
  return p;
}

// Works on its own copy, so a problem passed in by name stays unchanged. Dangling is left false;
// the dangling case sets it afterwards.
TPortProblem ViaLink(TPortProblem p, std::string target) {
  p.Link = "./COM2";
  p.LinkFound = true;
  p.LinkTarget = std::move(target);
  return p;
}

TEST(PortProblemTest, EachReasonNamesTheDeviceAndWhatToDo) {
  TPortProblem missing = Problem(K::NoDevice, "/dev/ttyS1");
  // LinkFound stays false, which selects the text naming both the link and the fallback.
  missing.Link = "./COM2";
  TPortProblem dangling = ViaLink(Problem(K::NoDevice, "/dev/ttyUSB0"), "/dev/ttyUSB0");
  dangling.Dangling = true;
  TPortProblem lost = ViaLink(Problem(K::NoDevice, "/dev/pts/7"), "/dev/pts/7");
  lost.LineLost = true;
  TPortProblem notInGroup = ViaLink(Problem(K::NoPermission, "/dev/ttyUSB0"), "/dev/ttyUSB0");
  notInGroup.Owner = "root";
  notInGroup.Group = "dialout";
  notInGroup.User = "ivan";
  notInGroup.GroupMayUse = true;
  // Differs from notInGroup in one flag. SessionHasGroup is still false, so the advice must shrink
  // to logging in again, without usermod.
  TPortProblem sinceLogin = notInGroup;
  sinceLogin.UserInGroup = true;
  // GroupMayUse stays false, so both group branches are passed over and the owner is shown.
  TPortProblem rootOnly = Problem(K::NoPermission, "/dev/ttyS0");
  rootOnly.Owner = "root";
  rootOnly.Group = "root";
  rootOnly.User = "ivan";
  TPortProblem held = ViaLink(Problem(K::Busy, "/dev/pts/3"), "/dev/pts/3");
  held.HolderPid = 4321;
  held.HolderName = "kalmir-unitsim";
  TPortProblem failed = Problem(K::Failed, "/dev/ttyS1");
  // The words expected for ENOSPC are those strerror gives in the default "C" locale.
  failed.Error = ENOSPC;
  failed.Detail = "lock file /var/lock/LCK..ttyS1";

  // NotEnglish has a default, so rows with nothing to forbid can leave it out.
  struct {
    const char* What;
    TPortProblem Problem;
    std::vector<std::string> English, Russian, NotEnglish = {};
  } cases[] = {
      {"missing link and fallback",
       missing,
       {"no link COM2 in the program's folder and no port at /dev/ttyS1", "make COM2 a link"},
       {"ни ссылки COM2 в папке программы, ни порта /dev/ttyS1"}},
      {"dangling link",
       dangling,
       {"COM2 links to /dev/ttyUSB0, which does not exist", "fix the link"},
       {"Ссылка COM2 ведёт на /dev/ttyUSB0", "исправьте ссылку"}},
      {"line lost", lost, {"/dev/pts/7 (COM2) went away"}, {"/dev/pts/7 (COM2) отключился"}},
      {"not in the group",
       notInGroup,
       {"/dev/ttyUSB0 (COM2)", "group dialout", "sudo usermod -aG dialout ivan", "log in again"},
       {"/dev/ttyUSB0 (COM2)", "группе dialout", "sudo usermod -aG dialout ivan",
        "войдите в систему заново"}},
      {"in the group since the last login",
       sinceLogin,
       {"joined group dialout after logging in; log in again"},
       {"Войдите в систему заново"},
       {"usermod"}},
      {"open to root only",
       rootOnly,
       {"/dev/ttyS0 (owner root, group root)", "administrator"},
       {"владелец root, группа root", "администратора"},
       {"usermod"}},
      {"held",
       held,
       {"/dev/pts/3 (COM2) is in use by kalmir-unitsim (PID 4321)"},
       {"/dev/pts/3 (COM2) занят программой kalmir-unitsim (PID 4321)"}},
      {"held by someone unknown",
       Problem(K::Busy, "/dev/ttyS1"),
       {"/dev/ttyS1 is in use by another program"},
       {"занят другой программой"}},
      {"not serial",
       ViaLink(Problem(K::NotSerial, "/home/ivan/notes.txt"), "notes.txt"),
       {"/home/ivan/notes.txt (COM2) is not a serial device", "make COM2 a link"},
       {"/home/ivan/notes.txt (COM2) - не последовательный порт"}},
      {"failed",
       failed,
       {"cannot open /dev/ttyS1: lock file /var/lock/LCK..ttyS1: No space left on device"},
       {"/dev/ttyS1", "No space left on device"}},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure below, which would otherwise not show which case it was.
    SCOPED_TRACE(c.What);
    const std::string english = PortProblemLine(c.Problem);
    const std::string russian = PortProblemMessage(c.Problem);
    for (const std::string& part : c.English)
      EXPECT_NE(english.find(part), std::string::npos) << english;
    for (const std::string& part : c.NotEnglish)
      EXPECT_EQ(english.find(part), std::string::npos) << english;
    for (const std::string& part : c.Russian)
      EXPECT_NE(russian.find(part), std::string::npos) << russian;
    EXPECT_EQ(english.find('\n'), std::string::npos);
    // This rules out line ends in the Russian text too, as 0x0A is below 0x20.
    EXPECT_TRUE(FitsTheMessageBox(russian)) << russian;
  }
}

TEST(PortProblemTest, NoProblemNoText) {
  EXPECT_EQ(PortProblemLine({}), "");
  EXPECT_EQ(PortProblemMessage({}), "");
}

TEST(PortProblemTest, ControlCharactersOfPathsAndNamesNeverReachTheScreen) {
  // Escape followed by "[2J" clears a terminal, so letting it through would have a visible effect.
  TPortProblem p = ViaLink(Problem(K::Busy, "/dev/\x1b[2Jtty"), "/dev/\x1b[2Jtty");
  p.HolderPid = 7;
  p.HolderName = "evil\r\nname";
  for (const std::string& text : {PortProblemLine(p), PortProblemMessage(p)}) {
    // The cast is needed where char is signed: the bytes of Cyrillic letters would be negative and
    // count as below 0x20.
    for (char c : text) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << text;
    // The escape character is replaced by "?", not dropped, and the printable rest stays.
    EXPECT_NE(text.find("/dev/?[2Jtty"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace platform
