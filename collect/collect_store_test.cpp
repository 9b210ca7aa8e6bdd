#include "collect/collect_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "models/settings/settings_file.h"
#include "outlets/outlet_config.h"
#include "platform/files/testing_support.h"
#include "text/label_code.h"

namespace kalmir {
namespace {

using platform::fixtures::FileExists;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::WriteFileBytes;

class CollectStoreTest : public platform::fixtures::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    TSettingsRec rec{};
    AssignDefaultSettings(rec);
    WriteFileBytes("kalmir.cfg", std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
  }
  std::vector<std::string> Logged;
  TCollectStore::TLog Log() {
    return [this](std::string_view line) { Logged.emplace_back(line); };
  }
};

std::string Message(const std::string& id, const std::string& number = "1234567") {
  return "{\"number\":\"" + number +
         "\",\"category\":\"1\",\"date\":\"24.12\",\"time\":\"10:31\",\"datetime\":null,"
         "\"name\":\"\\u0418\",\"line\":\"x\",\"late\":false,\"id\":\"" +
         id + "\"}";
}

// The calls of a line's log after its two leading records, as numbers.
std::vector<std::string> Numbers(const std::string& folder) {
  const std::string log = ReadFileBytes(folder + "/KALMIR.OPS");
  std::vector<std::string> numbers;
  for (std::size_t at = 2 * sizeof(TCallRecord); at + sizeof(TCallRecord) <= log.size();
       at += sizeof(TCallRecord)) {
    TCallRecord rec;
    std::memcpy(&rec, log.data() + at, sizeof rec);
    numbers.emplace_back(rec.Number.View());
  }
  return numbers;
}

TEST(CollectMessageTest, OnlyAWholeIdOfALabelCodeMakesACall) {
  struct TCase {
    std::string Json;
    bool Taken;
  } cases[] = {
      {Message("dacha:17:2"), true},
      {Message("-:17:2"), true},     // the default line
      {Message("_2d:17:2"), false},  // '-' is its own code
      {Message("a_2fb:0:9"), true},
      {Message("a/b:17:2"), false},  // no label gives it: never a path
      {Message("..:17:2"), false},
      {Message("_2D:17:2"), false},  // not the one code of its label
      {Message(":17:2"), false},
      {Message("dacha:17"), false},
      {Message("dacha:x:2"), false},
      {Message("dacha:17:-2"), false},
      {Message("dacha:17:2:3"), false},
      {"{\"number\":\"1\"}", false},     // no id
      {"{\"id\":\"dacha:1:2\"", false},  // cut short
      {"{\"id\":\"dacha:1:2\"} x", false},
      {"{\"id\":{\"a\":1}}", false},
      {"[1]", false},
  };
  for (const TCase& c : cases) {
    std::string why;
    EXPECT_EQ(ParseCallMessage(c.Json, why).has_value(), c.Taken) << c.Json;
    EXPECT_EQ(why.empty(), c.Taken) << c.Json;
  }
  std::string why;
  const auto call = ParseCallMessage(Message("dacha:17:2", "123\\u00345-7"), why);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->Unit, "dacha");
  EXPECT_EQ(call->Stamp, 17u);
  EXPECT_EQ(call->Record, 2);
  EXPECT_EQ(call->Call.Number.View(), "12345-7");
  EXPECT_EQ(call->Call.Date.View(), "24.12");
}

// Each call once, in its line's folder, oldest first; a repeat or an older record of the same
// log dropped, also after a new log began; a log started afresh taken from its first record;
// the last ids survive a restart.
TEST_F(CollectStoreTest, EachCallOnceInItsLinesFolder) {
  {
    TCollectStore store(".", 256, Log());
    ASSERT_EQ(store.Problem(), "");
    store.Take(Message("dacha:5:2", "1000002"));
    store.Take(Message("dacha:5:3", "1000003"));
    store.Take(Message("dacha:5:3", "1000003"));  // delivered twice in one batch
    store.Take(Message("-:9:2", "2000002"));
    store.Flush();
    store.Take(Message("dacha:5:2", "1000002"));  // and again later
    store.Take(Message("dacha:5:4", "1000004"));
    store.Flush();
    EXPECT_EQ(store.Appended(), 4u);
    EXPECT_EQ(store.Repeats(), 2u);
  }
  EXPECT_EQ(Numbers("lines/dacha"), (std::vector<std::string>{"1000002", "1000003", "1000004"}));
  EXPECT_EQ(Numbers("lines/-"), (std::vector<std::string>{"2000002"}));
  EXPECT_EQ(ReadFileBytes("lines/dacha/collect.last"), "5:4\n");
  TSettingsRec rec{};
  ASSERT_EQ(ReadSettingsFile("lines/dacha/kalmir.cfg", rec).Code, 0);
  EXPECT_EQ(DefaultBookNameOf(rec), "../../KALMIR.BOO");

  TCollectStore again(".", 256, Log());
  again.Take(Message("dacha:5:4", "1000004"));  // the broker's redelivery after a restart
  again.Take(Message("dacha:6:2", "3000002"));  // the unit's log made afresh
  again.Take(Message("dacha:6:3", "3000003"));
  again.Take(Message("dacha:5:3", "1000003"));  // the old log's, delivered again late
  again.Flush();
  EXPECT_EQ(Numbers("lines/dacha"),
            (std::vector<std::string>{"1000002", "1000003", "1000004", "3000002", "3000003"}));
  EXPECT_EQ(ReadFileBytes("lines/dacha/collect.last"), "5:4\n6:3\n");
}

// A collector killed after writing calls and before its flush: the calls are in the log, the
// side file is behind, and the broker, never told of some of them, hands them over again. The
// journal knows them; an entry whose call never reached the log (killed between the two
// writes) counts for nothing, so that call is taken when it comes.
TEST_F(CollectStoreTest, CallsWrittenBeforeAKillAreKnownAfterIt) {
  {
    TCollectStore store(".", 256, Log());
    store.Take(Message("dacha:5:2", "1000002"));
    store.Flush();
    store.Take(Message("dacha:5:3", "1000003"));
    store.Take(Message("dacha:5:4", "1000004"));
    // killed here: no Flush
  }
  EXPECT_EQ(ReadFileBytes("lines/dacha/collect.last"), "5:2\n");
  WriteFileBytes("lines/dacha/collect.journal",
                 ReadFileBytes("lines/dacha/collect.journal") + "5 5:5\nnonsense\n");
  TCollectStore again(".", 256, Log());
  for (const char* id : {"dacha:5:3", "dacha:5:4", "dacha:5:5"})
    again.Take(Message(id, std::string("100000") + id[8]));
  again.Flush();
  EXPECT_EQ(Numbers("lines/dacha"),
            (std::vector<std::string>{"1000002", "1000003", "1000004", "1000005"}));
  EXPECT_EQ(again.Repeats(), 2u);
  EXPECT_EQ(ReadFileBytes("lines/dacha/collect.last"), "5:5\n");
  EXPECT_EQ(ReadFileBytes("lines/dacha/collect.journal"), "");
}

// Lines beyond the cap, folders there already counted, are refused once each with a log line.
TEST_F(CollectStoreTest, NewLinesBeyondTheCapAreRefused) {
  ASSERT_EQ(mkdir("lines", 0777), 0);
  TCollectStore store(".", 2, Log());
  store.Take(Message("a:1:2"));
  store.Take(Message("b:1:2"));
  store.Take(Message("c:1:2"));
  store.Take(Message("c:1:3"));
  store.Take(Message("a:1:3"));
  store.Flush();
  EXPECT_TRUE(FileExists("lines/b/KALMIR.OPS"));
  EXPECT_FALSE(FileExists("lines/c"));
  EXPECT_EQ(Numbers("lines/a").size(), 2u);
  int refusals = 0;
  for (const std::string& line : Logged)
    refusals += line.find("\"c\" refused") != std::string::npos;
  EXPECT_EQ(refusals, 1);
  TCollectStore later(".", 2, Log());
  EXPECT_EQ(later.Lines(), 2u);
}

// A member of the folder's group may plant a link under lines/: it is never followed, and a
// message that is no call is logged once, however often it comes.
TEST_F(CollectStoreTest, ALinkInPlaceOfALineIsNotFollowed) {
  ASSERT_EQ(mkdir("lines", 0777), 0);
  ASSERT_EQ(mkdir("elsewhere", 0777), 0);
  ASSERT_EQ(symlink("../elsewhere", "lines/evil"), 0);
  TCollectStore store(".", 256, Log());
  store.Take(Message("evil:1:2"));
  for (int i = 0; i < 3; ++i) store.Take("{\"number\":\"1\"}");
  store.Flush();
  EXPECT_FALSE(FileExists("elsewhere/KALMIR.OPS"));
  EXPECT_EQ(store.Appended(), 0u);
  int noId = 0;
  for (const std::string& line : Logged) noId += line.find("without an id") != std::string::npos;
  EXPECT_EQ(noId, 1);
}

// Each line's folder says in its kalmir.conf that no unit is attached and names the line as
// its reader takes it back, or names none; the collector's file, made for a new folder and for
// one an earlier version made, and never over a file already there.
TEST_F(CollectStoreTest, EachLinesFolderSaysItHasNoUnitAndNamesItsLine) {
  struct TCase {
    std::string Label;
    std::string Line;  // as a reader of the folder takes it: "-" for none
  } cases[] = {
      {"dacha", "dacha"}, {"Дача 2", "Дача 2"}, {"#1;a=b\"c\"", "#1;a=b\"c\""},
      {" dacha", "-"},                        // the reader drops spaces at the ends
      {"dacha ", "-"},    {"dacha ;2", "-"},  // a comment starts at " ;"
      {"a*b", "-"},                           // no line label
  };
  {
    TCollectStore store(".", 256, Log());
    for (const TCase& c : cases) store.Take(Message(text::LabelCode(c.Label) + ":1:2"));
    store.Flush();
  }
  int namesNoLine = 0;
  for (const std::string& line : Logged)
    namesNoLine += line.find("names no line") != std::string::npos;
  EXPECT_EQ(namesNoLine, 4);
  for (const TCase& c : cases) {
    const std::string conf = "lines/" + text::LabelCode(c.Label) + "/kalmir.conf";
    struct stat st {};
    ASSERT_EQ(lstat(conf.c_str(), &st), 0) << c.Label;
    EXPECT_EQ(st.st_mode & 07777, 0644u) << c.Label;
    const TConfigRead read = ReadOutletConfig(conf);
    ASSERT_TRUE(read) << read.Error().Text();
    EXPECT_EQ(read->Unit, TUnitKind::None) << c.Label;
    EXPECT_EQ(read->Line, c.Line) << c.Label;
    EXPECT_TRUE(ReadFileBytes(conf).starts_with("# Written by kalmir collect")) << c.Label;
  }

  // A folder of the earlier version, which had none, gets its file when it is opened; a file
  // someone wrote there stays as it is.
  ASSERT_EQ(remove("lines/dacha/kalmir.conf"), 0);
  WriteFileBytes("lines/" + text::LabelCode("Дача 2") + "/kalmir.conf", "line = mine\n");
  TCollectStore again(".", 256, Log());
  again.Take(Message("dacha:1:3"));
  again.Take(Message(text::LabelCode("Дача 2") + ":1:3"));
  again.Flush();
  const TConfigRead read = ReadOutletConfig("lines/dacha/kalmir.conf");
  ASSERT_TRUE(read) << read.Error().Text();
  EXPECT_EQ(read->Line, "dacha");
  EXPECT_EQ(read->Unit, TUnitKind::None);
  EXPECT_EQ(ReadFileBytes("lines/" + text::LabelCode("Дача 2") + "/kalmir.conf"), "line = mine\n");
}

TEST_F(CollectStoreTest, AFolderWithoutSettingsIsAProblem) {
  ASSERT_EQ(remove("kalmir.cfg"), 0);
  TCollectStore store(".", 256, Log());
  EXPECT_NE(store.Problem().find("kalmir.cfg"), std::string::npos);
}

}  // namespace
}  // namespace kalmir
