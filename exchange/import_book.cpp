#include "exchange/import_book.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

#include "exchange/book_merge.h"
#include "exchange/data_folder.h"
#include "exchange/export_commands.h"
#include "formats/book_form.h"
#include "formats/import_text.h"
#include "formats/utf8.h"
#include "platform/console.h"
#include "platform/run_error.h"

namespace kalmir {

namespace {

// The whole file, at most max_bytes + 1 of it (enough for the gate to say it is too large):
// an I/O error number, kIoOk on success.
int ReadImportFile(const std::string& name, std::size_t max_bytes, std::string& bytes) {
  int fd;
  do {
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return platform::IoErrorFromErrno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return platform::kIoAccessDenied;
  }
  bytes.clear();
  char buf[1 << 16];
  while (bytes.size() <= max_bytes) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      close(fd);
      return err == EIO ? platform::kIoReadError : platform::IoErrorFromErrno(err);
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return platform::kIoOk;
}

std::string Utf8Phone(std::string_view stored) {
  std::string out;
  AppendUtf8FromCp866(out, ExportedPhone(stored));
  return out;
}

// The first line of a CSV text that is not blank, as this program's book export writes its
// header.
bool HasOwnBookHeader(std::string_view text) {
  const std::size_t start = text.find_first_not_of("\r\n \t");
  if (start == std::string_view::npos) return false;
  std::string_view line = text.substr(start);
  line = line.substr(0, line.find_first_of("\r\n"));
  return line == "number,comment";
}

// True when the text reads better with the unit's digits: a book this program exported, whose
// "-" the plain reading took for separators. Then no line that the plain reading took is
// refused with them, and at least one number comes out otherwise.
bool ReadsAsUnitDigits(std::string_view text, const TBookImportOptions& options,
                       const std::map<int, std::string>& plain) {
  if (!HasOwnBookHeader(text) || text.find('-') == std::string_view::npos) return false;
  TBookImportOptions unit = options;
  unit.Phone.UnitAlphabet = true;
  bool differs = false;
  int refusedThere = 0;
  const auto read = ReadBookText(
      text, unit,
      [&](TImportedEntry&& entry) {
        const auto there = plain.find(entry.Line);
        if (there == plain.end() || there->second != entry.Phone) differs = true;
      },
      [&](const TFormatError& error) { refusedThere += plain.count(error.Line) ? 1 : 0; });
  return read && differs && refusedThere == 0;
}

struct TRefusal {
  int Line;
  std::string Text;
};

void Print(const TExchangeConsole& console, const std::string& utf8) {
  const std::string text = ForTerminal(console, utf8);
  std::fwrite(text.data(), 1, text.size(), console.Out);
}

}  // namespace

int ImportBook(const TImportBookOptions& options, const TExchangeConsole& console) {
  std::string bytes;
  TImportTextOptions gate;
  gate.Charset = options.Charset;
  int rc = ReadImportFile(options.File, gate.MaxBytes, bytes);
  if (rc != platform::kIoOk)
    return Fail(console, platform::kExitFileMissing,
                "cannot open " + options.File + ": " + platform::IoErrorText(rc));
  auto text = ImportText(std::move(bytes), gate);
  if (!text)
    return Fail(console, kExitDataError,
                options.File + ": " + text.Error().Text() + "; nothing imported");

  TFolderBook book;
  if (const int failed = LoadFolderBook(options.Folder, console, book)) return failed;
  if (book.Outcome == TBookRead::FirstPart)
    return Fail(console, kExitDataError,
                book.FileName +
                    " holds more than 16380 numbers, more than the phone book "
                    "takes; written back, it would lose the rest: nothing imported");

  TBookMerge merge(*book.Book, options.Replace);
  std::vector<TRefusal> refused;
  std::map<int, std::string> taken;  // line -> number, for ReadsAsUnitDigits
  auto read = ReadBookText(
      text.Value(), options.Entries,
      [&](TImportedEntry&& entry) {
        taken.emplace(entry.Line, entry.Phone);
        if (merge.Offer(entry) == TMergeOutcome::Full)
          refused.push_back({entry.Line, "line " + std::to_string(entry.Line) + ": " +
                                             QuoteForMessage(Utf8Phone(entry.Phone)) +
                                             " not added: the phone book is full (16380 "
                                             "entries)"});
      },
      [&](const TFormatError& error) {
        refused.push_back({error.Line, error.Text()});
      });
  if (!read)
    return Fail(console, kExitDataError,
                options.File + ": " + read.Error().Text() + "; nothing imported");

  const TMergeCounts& counts = merge.Counts();
  const bool write = counts.Changed() && !options.DryRun;
  const char* form = read.Value().Format == TBookFileFormat::VCard ? "vCard" : "CSV";
  std::string report = options.File + " (" + form + ") into " + book.FileName + ": " +
                       std::to_string(counts.Added) + " added, " + std::to_string(counts.Kept) +
                       " kept, " + std::to_string(counts.Replaced) + " replaced, " +
                       std::to_string(refused.size()) + " refused\n";
  for (const TRefusal& r : refused) report += "  " + r.Text + "\n";
  if (!refused.empty())
    report +=
        "Refused lines do not stop the import. --last7 keeps the last 7 digits of a longer "
        "number, --truncate cuts a longer comment to 39 characters.\n";
  if (counts.KeptOther > 0)
    report += std::to_string(counts.KeptOther) +
              " numbers the phone book holds already kept their comments; --replace takes the "
              "file's.\n";
  if (!options.Entries.Phone.UnitAlphabet && read.Value().Format == TBookFileFormat::Csv &&
      ReadsAsUnitDigits(text.Value(), options.Entries, taken))
    report +=
        "This looks like a phone book that kalmir exported: a \"-\" in its numbers (a "
        "digit the unit did not make out) was taken for a separator. --unit-digits "
        "keeps it.\n";
  for (int line : merge.AddedOutOfSight(kLeadingBookEntries))
    report += "Line " + std::to_string(line) +
              " became one of the phone book's first two "
              "entries, which the phone book window does not show (the book had fewer than "
              "two).\n";
  if (options.DryRun)
    report += "Dry run: nothing was written.\n";
  else if (!write)
    report += "Nothing changed: the phone book was not written.\n";
  Print(console, report);
  std::fflush(console.Out);

  if (!write) return 0;
  if (!WriteBook(*book.Book))
    return Fail(console, platform::kExitFileMissing,
                "cannot write the phone book " + book.FileName + "; it is as it was");
  Print(console, "The phone book was written.\n");
  std::fflush(console.Out);
  return 0;
}

}  // namespace kalmir
