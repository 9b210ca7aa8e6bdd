// Who may use a file or folder, and what a user must do to get in: the owner and group behind
// it, whether joining its group would let this user in, and whether this process carries that
// group already (a group joined after logging in is not). The serial port's reasons
// (port_problem.h) and the data folder's message below are made from these facts.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

struct TGroupAccess {
  std::string Owner, Group, User;  // names, or the numbers where the account has no name
  bool GroupMayUse = false;        // members of Group have every bit the use needs
  bool UserInGroup = false;        // the user database lists User in Group
  bool SessionHasGroup = false;    // and this process already carries it
};

// The facts for a file of status st, which a member of its group needs groupBits of
// (S_IRGRP | S_IWGRP for a serial device, S_IRGRP | S_IXGRP for a folder). The superuser's
// group never counts as one to join.
TGroupAccess GroupAccessOf(const struct stat& st, mode_t groupBits);

// The account name of uid from the user database; nothing for a number without an account.
std::optional<std::string> AccountName(uid_t uid);
// The user name of uid, or its number.
std::string UserName(uid_t uid);
// The group name of gid, or its number.
std::string GroupName(gid_t gid);

// "cannot use the data folder DIR: REASON" and, when the reason is a permission, what to do:
// the `usermod -aG` line for a group the user is not in, a new login for one joined since, or
// the owner and group to ask. No line end.
std::string FolderAccessLine(const std::string& dir, int error);

}  // namespace platform
