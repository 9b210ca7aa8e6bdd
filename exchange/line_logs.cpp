#include "exchange/line_logs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "models/datafolder/data_folder.h"
#include "text/label_code.h"

namespace kalmir {

std::vector<TLineFolder> LineFolders(const std::string& folder) {
  std::vector<TLineFolder> lines;
  const std::string root = InFolder(folder, "lines");
  if (DIR* d = opendir(root.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      const auto label = text::LabelOfCode(name);
      struct stat st;
      if (!label || name.empty() || lstat((root + "/" + name).c_str(), &st) != 0 ||
          !S_ISDIR(st.st_mode))
        continue;
      lines.push_back({root + "/" + name, name, *label});
    }
    closedir(d);
  }
  std::sort(lines.begin(), lines.end(),
            [](const TLineFolder& a, const TLineFolder& b) { return a.Code < b.Code; });
  return lines;
}

std::int64_t MergeKey(const TCallRecord& rec, const TLocalDate& today) {
  const auto date = CallDate(rec.Date.View(), today);
  if (!date) return INT64_MAX;
  const auto time = ParseStoredTime(rec.Time.View());
  const std::int64_t minutes = time ? time->Hour * 60 + time->Minute : 0;
  return ((static_cast<std::int64_t>(date->Year) * 13 + date->Month) * 32 + date->Day) * 1440 +
         minutes;
}

void SortMergedCalls(std::vector<TMergedCall>& calls) {
  std::sort(calls.begin(), calls.end(), MergedBefore);
}

}  // namespace kalmir
