/*
 * Builds the user's text for a port failure, in English for PortProblemLine and in Russian for
 * PortProblemMessage, from a filled TPortProblem alone. Both switch on Kind and, inside a kind,
 * test the flags from the most specific case to the most general; the first match returns. The
 * small helpers supply the parts: place, cause, holder, owner. Nothing is stored between calls.
 * The two switches make the same tests in the same order, so a new kind or condition has to go
 * into both.
 */
#include "platform/serial/port_problem.h"

#include <cstring>
#include <string_view>

#include "text/utf8.h"

namespace platform {
namespace {

// Paths, link targets and process names come from the file system and other programs: no
// control character of theirs reaches a terminal or a message box.
std::string Clean(std::string_view text) { return text::WithoutControls(text); }

// The link as the user knows it: "COM2" for the one in the program's own folder.
std::string LinkName(const TPortProblem& p) {
  // The view strips the prefix without copying: "./COM2" becomes "COM2", while "/data/COM2" keeps
  // its full path.
  std::string_view link = p.Link;
  while (link.starts_with("./")) link.remove_prefix(2);
  return Clean(link);
}

// A slash left after LinkName has dropped "./" means another folder: "./COM2" is local,
// "/data/COM2" is not. An empty Link would also count as local, so callers test for that first.
bool LinkIsLocal(const TPortProblem& p) { return LinkName(p).find('/') == std::string::npos; }

// The device, with the link it was reached through.
std::string Where(const TPortProblem& p) {
  std::string where = Clean(p.Device);
  // LinkTarget is empty when COMn is a plain file rather than a symbolic link; the device path
  // then stands alone. Otherwise "/dev/pts/3" reached through "./COM2" gives "/dev/pts/3 (COM2)".
  if (p.LinkFound && !p.LinkTarget.empty()) where += " (" + LinkName(p) + ")";
  return where;
}

std::string Cause(const TPortProblem& p) {
  std::string cause = Clean(p.Detail);
  // Detail "flock" with an errno gives "flock: " and the system's text; with only one of the two
  // there is no separator. The std::string around strerror is needed because two plain C strings
  // cannot be added.
  if (p.Error != 0) cause += (cause.empty() ? "" : ": ") + std::string(std::strerror(p.Error));
  return cause.empty() ? "unknown error" : cause;
}

std::string HolderEnglish(const TPortProblem& p) {
  // The pid decides first: without one, a name is ignored.
  if (p.HolderPid <= 0) return "another program";
  std::string pid = std::to_string(p.HolderPid);
  if (p.HolderName.empty()) return "process " + pid;
  return Clean(p.HolderName) + " (PID " + pid + ")";
}

std::string HolderRussian(const TPortProblem& p) {
  // These phrases are in the instrumental case, to follow "занят" in the Busy sentence.
  if (p.HolderPid <= 0) return "другой программой";
  std::string pid = std::to_string(p.HolderPid);
  if (p.HolderName.empty()) return "процессом " + pid;
  return "программой " + Clean(p.HolderName) + " (PID " + pid + ")";
}

std::string AddUserCommand(const TPortProblem& p) {
  // The -a matters: -G alone would replace the user's other supplementary groups instead of adding
  // one.
  return "sudo usermod -aG " + Clean(p.Group) + " " + Clean(p.User);
}

std::string OwnerEnglish(const TPortProblem& p) {
  // Both are empty when the device could not be examined, and the parentheses are then left out
  // altogether.
  if (p.Owner.empty() && p.Group.empty()) return "";
  return " (owner " + Clean(p.Owner) + ", group " + Clean(p.Group) + ")";
}

std::string OwnerRussian(const TPortProblem& p) {
  if (p.Owner.empty() && p.Group.empty()) return "";
  return " (владелец " + Clean(p.Owner) + ", группа " + Clean(p.Group) + ")";
}

}  // namespace

std::string PortProblemLine(const TPortProblem& p) {
  const std::string where = Where(p);
  switch (p.Kind) {
    case TPortProblemKind::None:
      return "";
    case TPortProblemKind::NoDevice:
      // Must come before the link tests. A port opened at the fallback and then lost still has
      // Link set and LinkFound false, and would otherwise be reported as never found.
      if (p.LineLost) return where + " went away: plug it in again";
      if (p.Dangling)
        return LinkName(p) + " links to " + Clean(p.LinkTarget) +
               ", which does not exist: plug the adapter in or fix the link";
      if (!p.Link.empty() && !p.LinkFound)
        return "no serial port: no link " + LinkName(p) +
               (LinkIsLocal(p) ? " in the program's folder" : "") + " and no port at " +
               Clean(p.Device) + "; plug the adapter in and make " + LinkName(p) +
               " a link to its device";
      // The link exists and is not dangling, yet its device could not be opened, for example with
      // ENXIO.
      if (!p.Link.empty())
        return "no serial port at " + where + ": plug the adapter in or fix the link " +
               LinkName(p);
      return "no serial port at " + where + ": plug the adapter in or check the path";
    case TPortProblemKind::NoPermission:
      // Group membership is tested before the session. A user outside the group normally lacks it
      // in the session too, so the reverse order would tell them to log in again, which would not
      // help.
      if (p.GroupMayUse && !p.UserInGroup)
        return "no permission to open " + where + ": it is open to group " + Clean(p.Group) +
               ", which user " + Clean(p.User) + " is not in; run " + AddUserCommand(p) +
               ", then log in again";
      if (p.GroupMayUse && !p.SessionHasGroup)
        return "no permission to open " + where + ": user " + Clean(p.User) + " joined group " +
               Clean(p.Group) + " after logging in; log in again";
      // Left for a device its group may not use, or a refusal that group membership does not
      // explain.
      return "no permission to open " + where + OwnerEnglish(p) +
             "; ask the administrator for access";
    case TPortProblemKind::Busy:
      return where + " is in use by " + HolderEnglish(p) + "; close it and try again";
    case TPortProblemKind::NotSerial:
      if (!p.Link.empty() && p.LinkFound)
        return where + " is not a serial device; make " + LinkName(p) +
               " a link to the port's device";
      return where + " is not a serial device; give the port's device";
    case TPortProblemKind::Failed:
      return "cannot open " + where + ": " + Cause(p);
  }
  // Reached only by a value outside the enumerators, since every case returns. With no default
  // label, compilers can warn when a new kind is not handled.
  return "";
}

std::string PortProblemMessage(const TPortProblem& p) {
  const std::string where = Where(p);
  switch (p.Kind) {
    case TPortProblemKind::None:
      return "";
    case TPortProblemKind::NoDevice:
      if (p.LineLost) return "Порт " + where + " отключился. Подключите его снова.";
      if (p.Dangling)
        return "Ссылка " + LinkName(p) + " ведёт на " + Clean(p.LinkTarget) +
               ", но такого устройства нет. Подключите адаптер или исправьте ссылку.";
      if (!p.Link.empty() && !p.LinkFound)
        return "Нет порта: ни ссылки " + LinkName(p) +
               (LinkIsLocal(p) ? " в папке программы" : "") + ", ни порта " + Clean(p.Device) +
               ". Подключите адаптер и сделайте " + LinkName(p) + " ссылкой на его устройство.";
      if (!p.Link.empty())
        return "Порта " + where + " нет. Подключите адаптер или исправьте ссылку " + LinkName(p) +
               ".";
      return "Порта " + where + " нет. Подключите адаптер или проверьте путь.";
    case TPortProblemKind::NoPermission:
      if (p.GroupMayUse && !p.UserInGroup)
        return "Нет доступа к порту " + where + ": он открыт группе " + Clean(p.Group) +
               ", а пользователь " + Clean(p.User) + " в неё не входит. Выполните " +
               AddUserCommand(p) + " и войдите в систему заново.";
      if (p.GroupMayUse && !p.SessionHasGroup)
        return "Нет доступа к порту " + where + ": пользователь " + Clean(p.User) +
               " добавлен в группу " + Clean(p.Group) +
               " после входа в систему. Войдите в систему заново.";
      return "Нет доступа к порту " + where + OwnerRussian(p) +
             ". Попросите администратора дать доступ.";
    case TPortProblemKind::Busy:
      return "Порт " + where + " занят " + HolderRussian(p) +
             ". Закройте ту программу и попробуйте снова.";
    case TPortProblemKind::NotSerial:
      if (!p.Link.empty() && p.LinkFound)
        return where + " - не последовательный порт. Сделайте " + LinkName(p) +
               " ссылкой на устройство порта.";
      return where + " - не последовательный порт. Укажите устройство порта.";
    case TPortProblemKind::Failed:
      // strerror answers in the process's locale, so the end of this sentence may be in English.
      return "Порт " + where + " не открывается: " + Cause(p) + ".";
  }
  return "";
}

}  // namespace platform
