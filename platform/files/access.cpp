#include "platform/files/access.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace platform {
namespace {

bool SessionHas(gid_t gid) {
  if (getegid() == gid) return true;
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  count = getgroups(count, groups.data());
  for (int i = 0; i < count; ++i)
    if (groups[static_cast<size_t>(i)] == gid) return true;
  return false;
}

bool UserListedIn(const passwd& user, gid_t gid) {
  int count = 64;
  std::vector<gid_t> groups;
  for (int attempt = 0; attempt < 2; ++attempt) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) >= 0) {
      for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == gid) return true;
      return false;
    }
  }
  return false;
}

// Names come from the account databases and the folder from the user: no control character
// of theirs reaches a terminal.
std::string Clean(std::string_view text) { return text::WithoutControls(text); }

}  // namespace

std::optional<std::string> AccountName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[1024];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return std::nullopt;
}

std::string UserName(uid_t uid) { return AccountName(uid).value_or(std::to_string(uid)); }

std::string GroupName(gid_t gid) {
  if (const group* gr = getgrgid(gid)) return gr->gr_name;
  return std::to_string(gid);
}

TGroupAccess GroupAccessOf(const struct stat& st, mode_t groupBits) {
  TGroupAccess access;
  access.User = UserName(geteuid());
  access.Owner = UserName(st.st_uid);
  access.Group = GroupName(st.st_gid);
  access.GroupMayUse = st.st_gid != 0 && (st.st_mode & groupBits) == groupBits;
  access.SessionHasGroup = SessionHas(st.st_gid);
  const passwd* pw = getpwuid(geteuid());
  access.UserInGroup = access.SessionHasGroup || (pw && UserListedIn(*pw, st.st_gid));
  return access;
}

std::string FolderAccessLine(const std::string& dir, int error) {
  std::string line = "cannot use the data folder " + Clean(dir) + ": " + std::strerror(error);
  struct stat st;
  if ((error != EACCES && error != EPERM) || stat(dir.c_str(), &st) != 0) return line;
  const TGroupAccess a = GroupAccessOf(st, S_IRGRP | S_IXGRP);
  if (a.GroupMayUse && !a.UserInGroup)
    return line + "; it is open to group " + Clean(a.Group) + ", which user " + Clean(a.User) +
           " is not in; run sudo usermod -aG " + Clean(a.Group) + " " + Clean(a.User) +
           ", then log in again";
  if (a.GroupMayUse && !a.SessionHasGroup)
    return line + "; user " + Clean(a.User) + " joined group " + Clean(a.Group) +
           " after logging in; log in again";
  return line + " (owner " + Clean(a.Owner) + ", group " + Clean(a.Group) +
         "); ask the owner for access";
}

}  // namespace platform
