#include "exchange/import_book.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <string_view>

#include "exchange/book_merge.h"
#include "exchange/data_folder.h"
#include "exchange/export_commands.h"
#include "formats/book_form.h"
#include "formats/import_text.h"
#include "platform/runtime/console.h"
#include "platform/runtime/run_error.h"
#include "text/cp866.h"
#include "text/utf8.h"

namespace kalmir {

namespace {

// The import file, read a piece at a time so that a long one is never in memory whole: each
// piece ends just after a '\n' byte (formats/import_text.h), the last wherever the file ends.
// A file that is no regular file (a pipe) cannot be read twice: it is read whole, as far as
// the gate allows.
class TImportFile {
 public:
  ~TImportFile() {
    if (Fd >= 0) close(Fd);
  }

  // An I/O error number, kIoOk on success.
  int Open(const std::string& name) {
    do {
      Fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (Fd < 0 && errno == EINTR);
    if (Fd < 0) return platform::IoErrorFromErrno(errno);
    struct stat st;
    if (fstat(Fd, &st) != 0 || S_ISDIR(st.st_mode)) return platform::kIoAccessDenied;
    Regular = S_ISREG(st.st_mode);
    Size = Regular ? static_cast<std::size_t>(st.st_size) : 0;
    return platform::kIoOk;
  }
  bool Regular = false;
  std::size_t Size = 0;

  // The first bytes, for a byte order mark.
  int Head(std::string& head) {
    head.assign(4, '\0');
    ssize_t n;
    do {
      n = pread(Fd, head.data(), head.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return ReadFailed(errno);
    head.resize(static_cast<std::size_t>(n));
    return platform::kIoOk;
  }

  // The whole file from where it stands, at most max_bytes + 1 of it (enough for the gate to
  // say it is too large).
  int Whole(std::size_t max_bytes, std::string& bytes) {
    bytes.clear();
    char buf[1 << 16];
    while (bytes.size() <= max_bytes) {
      ssize_t n;
      do {
        n = read(Fd, buf, sizeof buf);
      } while (n < 0 && errno == EINTR);
      if (n < 0) return ReadFailed(errno);
      if (n == 0) break;
      bytes.append(buf, static_cast<std::size_t>(n));
    }
    return platform::kIoOk;
  }

  // From the start again, for the next pass.
  void Rewind() {
    Offset = 0;
    Buffer.clear();
    Start = 0;
    AtEnd = false;
  }
  // The next piece into piece; false at the end. Failed() says whether a read failed.
  bool Next(std::string_view& piece) {
    Buffer.erase(0, Start);
    Start = 0;
    for (;;) {
      const std::size_t cut = Buffer.rfind('\n');
      if (cut != std::string::npos && (Buffer.size() >= kPieceBytes || AtEnd)) {
        Start = cut + 1;
        piece = std::string_view(Buffer).substr(0, Start);
        return true;
      }
      if (AtEnd) {
        Start = Buffer.size();
        piece = Buffer;
        return !Buffer.empty();
      }
      const std::size_t had = Buffer.size();
      Buffer.resize(had + kPieceBytes);
      ssize_t n;
      do {
        n = pread(Fd, Buffer.data() + had, kPieceBytes, static_cast<off_t>(Offset));
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        Error = ReadFailed(errno);
        Buffer.resize(had);
        return false;
      }
      Buffer.resize(had + static_cast<std::size_t>(n));
      Offset += static_cast<std::size_t>(n);
      if (n == 0) AtEnd = true;
    }
  }
  int Failed() const { return Error; }

 private:
  static int ReadFailed(int err) {
    return err == EIO ? platform::kIoReadError : platform::IoErrorFromErrno(err);
  }

  // 1 MiB pieces: few system calls, and little memory however long the file.
  static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
  int Fd = -1;
  std::size_t Offset = 0;
  std::string Buffer;
  std::size_t Start = 0;  // where the next piece begins in Buffer
  bool AtEnd = false;
  int Error = platform::kIoOk;
};

// The lines the summary lists (refused, repeats; in the terminal's character set), in their
// order, for the summary that comes once the book is written: held in memory while they are
// few, in a temporary file once they are many, so that a file of a million listed lines costs no
// more memory than one of ten. Each is written after prefix.
class TListedLines {
 public:
  explicit TListedLines(std::string prefix) : Prefix(std::move(prefix)) {}
  ~TListedLines() {
    if (Spill) std::fclose(Spill);
  }
  void Add(const std::string& text) {
    ++Count;
    Held += Prefix;
    Held += text;
    Held += '\n';
    if (Held.size() < kHeldBytes) return;
    if (!Spill) Spill = std::tmpfile();
    // Without a temporary file they stay in memory.
    if (Spill && std::fwrite(Held.data(), 1, Held.size(), Spill) == Held.size()) Held.clear();
  }
  std::size_t Size() const { return Count; }
  // Writes them all to out; false when a write failed.
  bool WriteTo(std::FILE* out) {
    if (Spill) {
      if (std::fflush(Spill) != 0) return false;
      std::rewind(Spill);
      char buf[1 << 16];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, Spill)) > 0)
        if (std::fwrite(buf, 1, n, out) != n) return false;
      if (std::ferror(Spill)) return false;
    }
    return std::fwrite(Held.data(), 1, Held.size(), out) == Held.size();
  }

 private:
  static constexpr std::size_t kHeldBytes = std::size_t{1} << 20;
  std::string Prefix;
  std::string Held;
  std::FILE* Spill = nullptr;
  std::size_t Count = 0;
};

std::string Utf8Phone(std::string_view stored) {
  std::string out;
  text::AppendUtf8FromCp866(out, ExportedPhone(stored));
  return out;
}

// Whether a CSV text reads better with the unit's digits: a book this program exported, whose
// "-" the plain reading took for separators. Then its first line is this program's header,
// no line that the plain reading took is refused with the unit's digits, and at least one
// number comes out otherwise. The second reading goes along with the first, a piece at a
// time, so that only the lines of one piece are compared at once.
class TUnitDigitsCheck {
 public:
  explicit TUnitDigitsCheck(const TBookImportOptions& options) : Unit(UnitReading(options)) {}

  // Whether the check still matters, given the first line of the text (empty while unknown).
  static bool Matters(const std::string& first_line) {
    return first_line.empty() || first_line == "number,comment";
  }
  // An entry that the plain reading took from the present piece.
  void Taken(const TImportedEntry& entry) { Plain.emplace(entry.Line, entry.Phone); }
  // The same piece, read with the unit's digits; the plain reading has had it.
  void Feed(std::string_view text) {
    if (text.find('-') != std::string_view::npos) Dash = true;
    Unit.Feed(text);
    Plain.clear();
  }
  void Finish() {
    Unit.Finish();
    Plain.clear();
  }
  bool ReadsBetter(const std::string& first_line) const {
    return first_line == "number,comment" && Dash && Differs && RefusedThere == 0;
  }

 private:
  TBookTextReader UnitReading(const TBookImportOptions& options) {
    TBookImportOptions unit = options;
    unit.Phone.UnitAlphabet = true;
    return TBookTextReader(
        unit,
        [this](TImportedEntry&& entry) {
          const auto there = Plain.find(entry.Line);
          if (there == Plain.end() || there->second != entry.Phone) Differs = true;
        },
        [this](const text::TFormatError& error) {
          RefusedThere += Plain.count(error.Line) ? 1 : 0;
        });
  }

  std::map<int, std::string> Plain;  // line -> number, of the present piece
  bool Dash = false, Differs = false;
  int RefusedThere = 0;
  TBookTextReader Unit;
};

std::string Utf8Comment(std::string_view stored) {
  std::string out;
  text::AppendUtf8FromCp866(out, ExportedComment(stored));
  return text::QuoteForMessage(out);
}

// The summary's line for the repeat merge has just met; head: "line N: "NUMBER"".
std::string RepeatText(const std::string& head, const TImportMerge& merge) {
  const TMergeRepeat& repeat = merge.LastRepeat();
  const std::string text = head + " repeats line " + std::to_string(repeat.Earlier);
  switch (repeat.Done) {
    case TMergeRepeat::Same:
      return text + ", with the same comment";
    case TMergeRepeat::Kept:
      return text + "; the phone book keeps " + Utf8Comment(repeat.Comment);
    case TMergeRepeat::Replaced:
      return text + "; its comment replaces " + Utf8Comment(repeat.Comment);
  }
  return text;
}

// Writes the UTF-8 text to the console's Out in its character set; false when it could not.
bool Print(const TExchangeConsole& console, const std::string& utf8) {
  const std::string text = ForTerminal(console, utf8);
  return std::fwrite(text.data(), 1, text.size(), console.Out) == text.size();
}

}  // namespace

int ImportBook(const TImportBookOptions& options, const TExchangeConsole& console) {
  TImportTextOptions gate;
  gate.Charset = options.Charset;
  TImportFile file;
  std::string head;
  int rc = file.Open(options.File);
  if (rc == platform::kIoOk) rc = file.Head(head);
  const auto cannotRead = [&](int code) {
    return Fail(console, platform::kExitFileMissing,
                "cannot open " + options.File + ": " + platform::IoErrorText(code));
  };
  const auto refused = [&](const text::TFormatError& error) {
    return Fail(console, kExitDataError, options.File + ": " + error.Text() + "; nothing imported");
  };
  if (rc != platform::kIoOk) return cannotRead(rc);

  // The first pass: the gate, which refuses a file as a whole before anything is read from it.
  TImportTextPieces pieces(gate, head, file.Size);
  std::string whole;
  const bool inPieces = file.Regular && pieces.InPieces();
  if (inPieces) {
    for (;;) {
      file.Rewind();
      std::string_view piece;
      if (file.Size <= gate.MaxBytes)
        while (file.Next(piece)) pieces.Check(piece);
      if (file.Failed() != platform::kIoOk) return cannotRead(file.Failed());
      const auto checked = pieces.Checked();
      if (!checked) return refused(checked.Error());
      if (checked.Value()) break;
    }
  } else {
    if ((rc = file.Whole(gate.MaxBytes, whole)) != platform::kIoOk) return cannotRead(rc);
    auto text = ImportText(std::move(whole), gate);
    if (!text) return refused(text.Error());
    whole = std::move(text).Value();
  }

  TFolderBook book;
  if (const int failed = LoadFolderBook(options.Folder, console, book, TBookAccess::ReadWrite))
    return failed;
  if (book.Outcome == TBookRead::FirstPart)
    return Fail(console, kExitDataError,
                book.FileName() +
                    " holds more than 16380 numbers, more than the phone book "
                    "takes; written back, it would lose the rest: nothing imported");

  // The second pass: the entries, merged as they come. Quiet, the refused lines are the
  // errors, told on Err once the book is written; the repeats go unsaid.
  TImportMerge merge(*book.Book, options.Replace);
  TListedLines listed(console.Quiet ? ForTerminal(console, "kalmir: " + options.File + ": ")
                                    : std::string("  "));
  int refusedCount = 0, commentsReplaced = 0;
  const auto refuse = [&](const std::string& text) {
    ++refusedCount;
    listed.Add(ForTerminal(console, text));
  };
  const bool checkUnitDigits = !options.Entries.Phone.UnitAlphabet;
  TUnitDigitsCheck unitDigits(options.Entries);
  TBookTextReader reader(
      options.Entries,
      [&](TImportedEntry&& entry) {
        // The first line is known by the time an entry comes.
        if (checkUnitDigits && TUnitDigitsCheck::Matters(reader.FirstLine()))
          unitDigits.Taken(entry);
        const std::string head = "line " + std::to_string(entry.Line) + ": " +
                                 text::QuoteForMessage(Utf8Phone(entry.Phone));
        bool taken = false;  // the entry's comment went into the book
        switch (merge.Offer(entry)) {
          case TImportOutcome::Full:
            refuse(head + " not added: the phone book is full (16380 entries)");
            return;
          case TImportOutcome::Repeated:
            if (!console.Quiet) listed.Add(ForTerminal(console, RepeatText(head, merge)));
            taken = merge.LastRepeat().Done == TMergeRepeat::Replaced;
            break;
          case TImportOutcome::Added:
          case TImportOutcome::Replaced:
            taken = true;
            break;
          case TImportOutcome::Kept:
            break;
        }
        if (taken && entry.Replaced > 0) ++commentsReplaced;
      },
      [&](const text::TFormatError& error) { refuse(error.Text()); });
  const auto feed = [&](std::string_view text) {
    const bool more = reader.Feed(text);
    if (checkUnitDigits && TUnitDigitsCheck::Matters(reader.FirstLine())) unitDigits.Feed(text);
    return more;
  };
  if (inPieces) {
    file.Rewind();
    std::string_view piece;
    while (file.Next(piece)) {
      auto text = pieces.Text(piece);
      if (!text) return refused(text.Error());
      if (!feed(text.Value())) break;
    }
    if (file.Failed() != platform::kIoOk) return cannotRead(file.Failed());
  } else {
    feed(whole);
    whole = std::string();
  }
  const auto read = reader.Finish();
  if (!read) return refused(read.Error());
  if (checkUnitDigits) unitDigits.Finish();

  // The book first, then the summary: what it says was written has been.
  const TMergeCounts& counts = merge.Counts();
  const bool write = merge.Changed() && !options.DryRun;
  if (write && !WriteBook(book.Folder.Book, *book.Book))
    return Fail(console, platform::kExitFileMissing,
                "cannot write the phone book " + book.FileName() + "; it is as it was");

  if (console.Quiet) {
    // Nothing but the errors: the refused lines, which a reader gone from Err cannot be told.
    listed.WriteTo(console.Err);
    std::fflush(console.Err);
    return 0;
  }

  const char* form = read.Value().Format == TBookFileFormat::VCard ? "vCard" : "CSV";
  int lost = 0;  // the errno of the first write of the summary that failed
  const auto show = [&](const std::function<bool()>& write_out) {
    errno = 0;
    if (lost == 0 && !write_out()) lost = errno ? errno : EIO;
  };
  show([&] {
    return Print(console,
                 options.File + " (" + form + ") into " + book.FileName() + ": " +
                     std::to_string(counts.Added) + " added, " + std::to_string(counts.Kept) +
                     " kept, " + std::to_string(counts.Replaced) + " replaced, " +
                     std::to_string(refusedCount) + " refused" +
                     (merge.Repeated() > 0 ? ", " + std::to_string(merge.Repeated()) + " repeated"
                                           : std::string()) +
                     "\n");
  });
  show([&] { return listed.WriteTo(console.Out); });
  std::string report;
  if (refusedCount > 0)
    report +=
        "Refused lines do not stop the import. --last7 keeps the last 7 digits of a longer "
        "number, --truncate cuts a longer comment to 39 characters, --replace-unknown-chars "
        "puts \"?\" for a character code page 866 lacks.\n";
  if (merge.Repeated() > 0)
    report += "Lines that repeat a number of an earlier line: " + std::to_string(merge.Repeated()) +
              "; the phone book keeps the comment it had unless --replace, which takes the "
              "last.\n";
  if (commentsReplaced > 0)
    report += "Lines whose comment took \"?\" for characters code page 866 lacks: " +
              std::to_string(commentsReplaced) + ".\n";
  if (counts.KeptOther > 0)
    report += std::to_string(counts.KeptOther) +
              " numbers the phone book holds already kept their comments; --replace takes the "
              "file's.\n";
  if (checkUnitDigits && read.Value().Format == TBookFileFormat::Csv &&
      unitDigits.ReadsBetter(reader.FirstLine()))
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
  else
    report += "The phone book was written.\n";
  show([&] { return Print(console, report); });
  show([&] { return std::fflush(console.Out) == 0; });
  if (lost == 0) return 0;

  // The summary is lost (a reader that went away, a full disk under a redirection); what
  // happened to the book is said all the same, and a book written is no failed import.
  const std::string why =
      lost == EPIPE ? "its reader has gone"
                    : platform::IoErrorText(lost == EIO ? platform::kIoWriteError
                                                        : platform::IoErrorFromErrno(lost));
  Fail(console, 0,
       "cannot write the summary to standard output (" + why + "); the phone book was " +
           (write ? "written" : "not written"));
  if (write) return 0;
  return lost == EPIPE || lost == EIO ? platform::kIoWriteError : platform::IoErrorFromErrno(lost);
}

}  // namespace kalmir
