// Which files a process may let decide what it runs, and how it opens a file by a name that
// others may have planted.
//
// A data folder is shared by a group, and whatever a member writes there must not make another
// user's process run a program of hers. So a file that names a program, and the program
// itself, count only when nobody but the process's user and root can change them:
//
//   - a file is trusted when it belongs to the user or root and neither its group nor others
//     may write it (the rule sshd applies to authorized_keys and cron to a crontab);
//   - a program is trusted when the file and every folder on the way from / to it are, each
//     symbolic link on the way followed where it leads (the folders holding the links are on
//     the way too). A sticky folder such as /tmp is writable by others: nothing under it is.
//
// The texts name the part that fails and why, in English, for a log line or a box.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "text/result.h"

namespace platform {

// Done when st is a trusted file for user; else why not: "it belongs to alice" or "its group
// or others may write it (mode 0664)".
text::TStatus TrustedFile(const struct stat& st, uid_t user);

// "the user alice or root": the owners a trusted file may have.
std::string TrustedOwners(uid_t user);

// Done when the program at path is trusted for user; else why not, naming the part that fails
// ("/srv/hooks may be written by its group or others (mode 0775)", "/opt/x/run: No such file
// or directory"). Only an absolute path of a regular file can be trusted.
text::TStatus TrustedProgram(const std::string& path, uid_t user);

// Opens path (flags as for open; O_NOFOLLOW, O_CLOEXEC, O_NOCTTY added). A symbolic link as
// its last part is followed only as the data folder's link rule allows (safe_open.h: in a
// folder others may write, a link of the user, the folder's owner or root), judged on the
// descriptors of the folder and the link that are then used, so a link swapped meanwhile is
// never the one followed. A link refused fails with ELOOP. Returns the descriptor, or -1 with
// errno.
int OpenFollowingTrustedLink(const std::string& path, int flags);

}  // namespace platform
