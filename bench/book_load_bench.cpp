// Cost of reading the phone book at start-up: a full phone book of 16,380 distinct numbers,
// and oversized files of 256 MB, one number repeated and sixteen numbers in turn, which are
// read to their end (target: a second per GB at most, so bytes per second of 1 G or more).
// The files lie in a temporary folder, in the page cache after the first pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "models/phonebook/book_file.h"
#include "models/phonebook/book_record.h"

namespace {

using namespace kalmir;

TBookRec Record(int number) {
  TBookRec rec;
  char phone[16];
  std::snprintf(phone, sizeof phone, "5%06d", number % 1000000);
  rec.Phone.Assign(phone);
  rec.Comment.Assign("comment");
  return rec;
}

// A folder of its own holding the phone book file made of records, repeated until it has
// count of them; current while it lives.
class TBookFolder {
 public:
  TBookFolder(const std::vector<TBookRec>& records, int64_t count)
      : Old(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalmir-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    Path = pattern;
    std::filesystem::current_path(Path);
    std::ofstream out("KALMIR.BOO", std::ios::binary);
    std::string chunk;
    for (const TBookRec& rec : records)
      chunk.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    for (int64_t done = 0; done < count; done += static_cast<int64_t>(records.size()))
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    Bytes = count * static_cast<int64_t>(sizeof(TBookRec));
  }
  ~TBookFolder() {
    std::filesystem::current_path(Old);
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  int64_t Bytes = 0;
  mutable TBookFile Book{BoundBookName("KALMIR.BOO")};

 private:
  std::filesystem::path Old;
  std::filesystem::path Path;
};

void Load(benchmark::State& state, const TBookFolder& folder) {
  for (auto _ : state) {
    TBookRead outcome;
    std::unique_ptr<TBookCollection> book(ReadBook(folder.Book, outcome));
    benchmark::DoNotOptimize(book.get());
  }
  state.SetBytesProcessed(state.iterations() * folder.Bytes);
}

void BM_FullPhoneBook(benchmark::State& state) {
  std::vector<TBookRec> records;
  for (int k = 0; k < tv::TCollection::MaxCollectionSize; ++k) records.push_back(Record(k));
  const TBookFolder folder(records, static_cast<int64_t>(records.size()));
  Load(state, folder);
}
BENCHMARK(BM_FullPhoneBook)->Unit(benchmark::kMillisecond);

constexpr int64_t kOversized = (int64_t{256} << 20) / static_cast<int64_t>(sizeof(TBookRec));

void BM_OversizedOneNumber(benchmark::State& state) {
  const TBookFolder folder({Record(1)}, kOversized);
  Load(state, folder);
}
BENCHMARK(BM_OversizedOneNumber)->Unit(benchmark::kMillisecond);

void BM_OversizedSixteenNumbersInTurn(benchmark::State& state) {
  std::vector<TBookRec> records;
  for (int k = 0; k < 16; ++k) records.push_back(Record(k));
  const TBookFolder folder(records, kOversized);
  Load(state, folder);
}
BENCHMARK(BM_OversizedSixteenNumbersInTurn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
