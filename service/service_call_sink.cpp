#include "service/service_call_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "models/calllog/call_log_file.h"
#include "service/call_texts.h"

namespace kalmir {

int AppendCallsWhole(const std::vector<TCallRecord>& calls) {
  if (calls.empty()) return 0;
  const int fd = open(std::string(kCallLogFileName).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  // As the log's own append does: a trailing partial record is written over.
  const off_t end = st.st_size - st.st_size % static_cast<off_t>(sizeof(TCallRecord));
  const auto* bytes = reinterpret_cast<const char*>(calls.data());
  const std::size_t size = calls.size() * sizeof(TCallRecord);
  std::size_t done = 0;
  int error = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, bytes + done, size - done, end + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (error == 0 && fdatasync(fd) != 0) error = errno;
  if (error != 0 && ftruncate(fd, end) != 0) {
    // Nothing more can be done here; the next append writes over the partial record.
  }
  close(fd);
  return error;
}

void TServiceCallSink::AppendCalls(const std::vector<TCallRecord>& calls) {
  LastCount_ = static_cast<int>(calls.size());
  LastFailed_ = false;
  if (const int error = AppendCallsWhole(calls)) {
    LastFailed_ = true;
    const std::string what =
        calls.size() == 1 ? "1 new call" : std::to_string(calls.size()) + " new calls";
    Log_.Fault("cannot append " + what + " to " + std::string(kCallLogFileName) + ": " +
               std::strerror(error) +
               "; they stay in the unit and are fetched again at its next announcement");
    return;
  }
  for (const TCallRecord& call : calls) {
    const std::string comment = Names_.CommentFor(call.Number.View());
    Log_.Info(NewCallLine(call, comment));
    if (Appended_) Appended_(call, comment);
  }
}

}  // namespace kalmir
