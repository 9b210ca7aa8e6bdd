// How the files of a data folder are opened when the folder is shared by a group, so that
// nothing a member puts there makes another member's process write or read through a link
// into someone else's file.
//
// The link rule. In a folder that others may write (group- or world-writable, or sticky) a
// symbolic link as the last part of a name is followed only when it belongs to this user, to
// the folder's owner or to root: the kernel's protected-symlinks rule for sticky folders,
// applied to group folders too and whatever the system's own setting. A link refused is EACCES,
// so the caller reports it as it reports any file it may not open. Each link on the way is
// judged in the folder it lies in; the links of /proc (a process's descriptors, /dev/stdout)
// are the kernel's and are followed as it follows them. Every open of a data file goes
// through OpenDataFile, every replacement finds its target with FollowDataLinks.
//
// The program's own files in the folder (its log, side files, markers) are never opened
// through a link at all, and only as regular files with one name: OpenOwnFile. A name that
// others chose (one read from settings a member may edit) is held inside the folder it came
// from: StaysWithin.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace platform {

// Users other than this one and root may add, remove or rename names in the folder.
bool OpenToOthers(const struct stat& folder);

// The link rule for one link (lstat) in its folder (stat).
bool LinkTrusted(const struct stat& link, const struct stat& folder);

// Where the links at the end of path lead, each followed only as the link rule allows.
struct TLinkEnd {
  int Error = 0;            // an errno: EACCES for a link refused, ELOOP for too many
  std::string Name;         // the end: a name that is no link or names nothing, or a /proc link
  bool Exists = false;      // Name names something
  bool KernelLink = false;  // Name is a link of /proc, to be followed by the kernel
};
TLinkEnd FollowDataLinks(const std::string& path);

// open(2) of a data file under the link rule: the descriptor, or -1 with errno set. O_CLOEXEC
// is added.
int OpenDataFile(const std::string& path, int flags, mode_t mode = 0666);

// open(2) of a file the program keeps for itself: never through a link (EACCES), and only a
// regular file with one name (else EACCES, EISDIR for a folder). O_TRUNC takes effect only
// once the file passed. O_CLOEXEC and O_NOCTTY are added; a FIFO never blocks the open.
int OpenOwnFile(const std::string& path, int flags, mode_t mode = 0666);

// Someone other than this user and root may change what the name holds: the file belongs to
// another user or is group- or world-writable, or its folder lets others replace it. A name
// that does not exist counts by its folder alone. The write bit of the user's own private
// group (named as the user, no other member) lets nobody else in and does not count.
bool OthersMayChange(const std::string& path);

// The absolute, resolved form of folder; empty when it cannot be found.
std::string ResolvedFolder(const std::string& folder);

// name (relative to the current folder, or absolute) stays within the resolved folder root:
// its own folder, with every link on the way resolved, is root or lies under it, and its last
// part is no "." or "..". A link as the last part is the link rule's to judge.
bool StaysWithin(const std::string& root, const std::string& name);

}  // namespace platform
