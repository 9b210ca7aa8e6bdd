// A secret kept in a file of its own (a password for a broker or a web page): its first line.
//
// The file is named by a settings file and may sit in a folder a group shares, so reading it
// must not be a way to make the process hang, swallow memory or read a file it was not meant
// to: only a regular file counts (a FIFO, a device such as /dev/zero or a folder is refused,
// and opening never waits for a writer); at most kMaxSecretFileLine bytes are read; a link
// planted by someone else is not followed (OpenFollowingTrustedLink). A CR before the line end
// is dropped. A file its group or others may read keeps its secret poorly: that is a warning,
// not a refusal, since the group may be meant to share it.
//
// The secret itself never appears in a problem or a warning.
#pragma once

#include <cstddef>
#include <string>

#include "text/result.h"

namespace platform {

inline constexpr std::size_t kMaxSecretFileLine = 4096;

struct TSecretRead {
  std::string Secret;   // the first line
  std::string Warning;  // one line naming the file, or empty
};

// The secret, or why it cannot be had: one line naming the file.
text::TResult<TSecretRead> ReadSecretFile(const std::string& path);

}  // namespace platform
