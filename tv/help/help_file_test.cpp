#include "tv/help/help_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace tv {
namespace {

THelpTopic Topic(std::vector<THelpParagraph> paragraphs, std::vector<THelpCrossRef> refs = {}) {
  THelpTopic t;
  t.Paragraphs = std::move(paragraphs);
  t.CrossRefs = std::move(refs);
  return t;
}

std::string Text(const THelpTopic& t) {
  std::string out;
  for (const THelpParagraph& p : t.Paragraphs) out += (p.Wrap ? "W:" : "K:") + p.Text + "|";
  return out;
}

const std::string kNoHelp = std::string("W:") + kNoHelpText + "|";

// Three topics; topic 28 is written last and holds the cross reference.
std::map<uint16_t, THelpTopic> SampleTopics() {
  std::map<uint16_t, THelpTopic> topics;
  topics[1] = Topic({{true, "Mask dialog."}});
  topics[14] = Topic({{true, "Quit."}, {false, " kept line\n second"}});
  topics[28] = Topic({{true, "Settings. See Quit for leaving."}}, {{0, 14, 4, 14}});
  return topics;
}

std::unique_ptr<THelpTopic> Get(THelpFile& file, uint16_t context) {
  return std::unique_ptr<THelpTopic>(file.GetTopic(context));
}

std::unique_ptr<THelpFile> FromBytes(std::string bytes) {
  return std::make_unique<THelpFile>(new TMemoryStream(std::move(bytes)));
}

TEST(HelpFileTest, TopicsComeBackFromADiskFile) {
  char name[] = "/tmp/kalmir_help_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    TDosStream out(name, stCreate);
    const std::string bytes = BuildHelpFile(SampleTopics());
    ASSERT_TRUE(out.Write(bytes.data(), bytes.size()));
  }
  auto* stream = new TDosStream(name, stOpenRead);
  THelpFile file(stream);
  EXPECT_EQ(stream->Status, stOk);
  EXPECT_TRUE(file.Valid());

  auto settings = Get(file, 28);
  EXPECT_EQ(Text(*settings), "W:Settings. See Quit for leaving.|");
  ASSERT_EQ(settings->CrossRefs.size(), 1u);
  EXPECT_EQ(settings->CrossRefs[0].Offset, 14);
  EXPECT_EQ(settings->CrossRefs[0].Length, 4);
  EXPECT_EQ(settings->CrossRefs[0].Context, 14);
  EXPECT_EQ(Text(*Get(file, 14)), "W:Quit.|K: kept line\n second|");
  EXPECT_EQ(Text(*Get(file, 1)), "W:Mask dialog.|");
  unlink(name);
}

TEST(HelpFileTest, MissingTopicGivesTheNoTopicText) {
  auto file = FromBytes(BuildHelpFile(SampleTopics()));
  EXPECT_EQ(Text(*Get(*file, 2)), kNoHelp);
  EXPECT_EQ(Text(*Get(*file, 0)), kNoHelp);

  THelpTopic own = Topic({{true, "Nothing here."}});
  auto withOwn = FromBytes(BuildHelpFile(SampleTopics(), &own));
  EXPECT_EQ(Text(*Get(*withOwn, 2)), "W:Nothing here.|");
  EXPECT_EQ(Text(*Get(*withOwn, 1)), "W:Mask dialog.|");
}

TEST(HelpFileTest, UnopenedStreamKeepsItsStatusAndAnswersNoTopic) {
  auto* stream = new TDosStream("/nonexistent-dir/KALMIR.HLP", stOpenRead);
  THelpFile file(stream);
  EXPECT_EQ(file.GetStream()->Status, stInitError);
  EXPECT_EQ(Text(*Get(file, 28)), kNoHelp);
}

TEST(HelpFileTest, EveryTruncationGivesTheNoTopicText) {
  const std::string whole = BuildHelpFile(SampleTopics());
  for (size_t size = 0; size < whole.size(); ++size) {
    auto file = FromBytes(whole.substr(0, size));
    EXPECT_EQ(Text(*Get(*file, 28)), kNoHelp) << "cut at " << size;
    const std::string quit = Text(*Get(*file, 14));
    EXPECT_TRUE(quit == kNoHelp || quit == "W:Quit.|K: kept line\n second|") << size;
  }
}

TEST(HelpFileTest, DamagedFieldsGiveTheNoTopicText) {
  const std::string whole = BuildHelpFile(SampleTopics());
  // The record of topic 28 is the last one; find it through the index (third entry).
  const size_t record = static_cast<uint8_t>(whole[16 + 2 * 8 + 4]) |
                        static_cast<uint8_t>(whole[16 + 2 * 8 + 5]) << 8;
  struct Case {
    const char* Name;
    size_t At;
    std::string Bytes;
  };
  const Case cases[] = {
      {"signature", 0, "X"},
      {"version", 8, std::string("\x02\x00", 2)},
      {"topic count beyond the file", 10, std::string("\xFF\xFF", 2)},
      {"index offset beyond the file", 16 + 2 * 8 + 4, std::string("\xFF\xFF\x00\x00", 4)},
      {"record size too large", record, std::string("\xFF\xFF\xFF\x7F", 4)},
      {"record size too small", record, std::string("\x02\x00\x00\x00", 4)},
      {"paragraph count too large", record + 4, std::string("\x09\x00", 2)},
      {"reference count too large", record + 6, std::string("\x05\x00", 2)},
      {"paragraph kind", record + 8, std::string("\x07", 1)},
      {"paragraph length beyond the record", record + 9, std::string("\xF0\x00", 2)},
      {"reference to a missing paragraph", whole.size() - 8, std::string("\x01\x00", 2)},
      {"reference past its paragraph", whole.size() - 6, std::string("\x1E\x00", 2)},
      {"reference of length 0", whole.size() - 4, std::string("\x00\x00", 2)},
  };
  EXPECT_NE(Text(*Get(*FromBytes(whole), 28)), kNoHelp);
  for (const Case& c : cases) {
    std::string bytes = whole;
    bytes.replace(c.At, c.Bytes.size(), c.Bytes);
    EXPECT_EQ(Text(*Get(*FromBytes(bytes), 28)), kNoHelp) << c.Name;
  }
  // Extra bytes inside a record's Size are damage too.
  std::string longer = whole + "x";
  longer[record] = static_cast<char>(longer[record] + 1);
  EXPECT_EQ(Text(*Get(*FromBytes(longer), 28)), kNoHelp);
}

TEST(HelpFileTest, GarbageBytesGiveTheNoTopicText) {
  std::mt19937 random(866);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 600, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    if (round % 2 == 0 && bytes.size() >= 10)
      bytes.replace(0, 10, std::string("KLMRHLP\x1A\x01\x00", 10));
    auto file = FromBytes(bytes);
    for (uint16_t context : {0, 1, 14, 28, 0xFFFF}) {
      auto topic = Get(*file, context);
      ASSERT_NE(topic, nullptr);
      topic->Layout(20);
    }
  }
}

struct LayoutCase {
  const char* Name;
  THelpTopic Topic;
  int Width;
  std::vector<std::string> Lines;
  std::vector<THelpRefSpot> Spots;
};

TEST(HelpTopicTest, LayoutWrapsAndPlacesCrossReferences) {
  const LayoutCase cases[] = {
      {"fits", Topic({{true, "one two"}}), 10, {"one two"}, {}},
      {"wraps at spaces",
       Topic({{true, "one two three four"}}),
       9,
       {"one two", "three", "four"},
       {}},
      {"exact width", Topic({{true, "abc def"}}), 3, {"abc", "def"}, {}},
      {"long word is cut", Topic({{true, "abcdefgh ij"}}), 3, {"abc", "def", "gh", "ij"}, {}},
      {"kept lines are not wrapped",
       Topic({{false, " a long kept line\n\n x"}}),
       4,
       {" a long kept line", "", " x"},
       {}},
      {"paragraphs follow each other",
       Topic({{true, "ab cd"}, {false, ""}, {true, "ef"}}),
       2,
       {"ab", "cd", "", "ef"},
       {}},
      {"reference on the second line",
       Topic({{true, "see the Quit topic"}}, {{0, 8, 4, 14}}),
       8,
       {"see the", "Quit", "topic"},
       {{0, 1, 0, 4, 14}}},
      {"reference kept whole when it fits",
       Topic({{true, "go to Save File now"}}, {{0, 6, 9, 32}}),
       12,
       {"go to", "Save File", "now"},
       {{0, 1, 0, 9, 32}}},
      {"reference wider than a line starts one and is split",
       Topic({{true, "a bb cc dd"}}, {{0, 2, 8, 5}}),
       5,
       {"a", "bb cc", "dd"},
       {{0, 1, 0, 5, 5}, {0, 2, 0, 2, 5}}},
      {"reference in kept lines",
       Topic({{false, "x\n  [Esc] y"}}, {{0, 4, 5, 1}}),
       3,
       {"x", "  [Esc] y"},
       {{0, 1, 2, 5, 1}}},
      {"references in later paragraphs",
       Topic({{true, "aa bb"}, {true, "cc dd"}}, {{1, 3, 2, 7}, {0, 0, 2, 6}}),
       2,
       {"aa", "bb", "cc", "dd"},
       {{0, 3, 0, 2, 7}, {1, 0, 0, 2, 6}}},
  };
  for (const LayoutCase& c : cases) {
    const THelpLayout layout = c.Topic.Layout(c.Width);
    EXPECT_EQ(layout.Lines, c.Lines) << c.Name;
    ASSERT_EQ(layout.Spots.size(), c.Spots.size()) << c.Name;
    for (size_t k = 0; k < c.Spots.size(); ++k) {
      const THelpRefSpot& got = layout.Spots[k];
      const THelpRefSpot& want = c.Spots[k];
      EXPECT_EQ(got.Ref, want.Ref) << c.Name << " spot " << k;
      EXPECT_EQ(got.Line, want.Line) << c.Name << " spot " << k;
      EXPECT_EQ(got.Column, want.Column) << c.Name << " spot " << k;
      EXPECT_EQ(got.Length, want.Length) << c.Name << " spot " << k;
      EXPECT_EQ(got.Context, want.Context) << c.Name << " spot " << k;
    }
  }
}

TEST(HelpFileTest, BuildRefusesWhatTheFormatCannotHold) {
  std::map<uint16_t, THelpTopic> topics;
  topics[1] = Topic({{true, std::string(70000, 'a')}});
  EXPECT_THROW(BuildHelpFile(topics), std::invalid_argument);
  topics[1] = Topic({{true, "abc"}}, {{0, 2, 2, 1}});
  EXPECT_THROW(BuildHelpFile(topics), std::invalid_argument);
}

}  // namespace
}  // namespace tv
