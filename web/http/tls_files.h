// The certificate and private key of the web page's TLS, read from the files kalmir.conf
// names (http_cert, http_key), as PEM text for TWebServerConfig.
//
// Both are read as a secret file is (platform/files/secret_file.h), whole instead of their
// first line: only a regular file counts, opening never waits for a writer, a link someone
// else planted is not followed, and at most kMaxTlsFile bytes are read. A key its group or
// others may read is a warning, not a refusal. Neither file's content appears in a message.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "text/result.h"

namespace kalmir {

inline constexpr std::size_t kMaxTlsFile = 256 * 1024;

struct TTlsFiles {
  std::string Certificate;            // PEM, the chain as the file holds it
  std::string Key;                    // PEM; never logged
  std::vector<std::string> Warnings;  // one line each, naming the file
};

text::TResult<TTlsFiles> ReadTlsFiles(const std::string& certificatePath,
                                      const std::string& keyPath);

}  // namespace kalmir
