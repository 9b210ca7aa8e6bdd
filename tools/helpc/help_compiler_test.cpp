#include "tools/helpc/help_compiler.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "tv/base/cp866.h"
#include "tv/base/stream.h"
#include "tv/help/help_file.h"

namespace kalmir {
namespace {

using namespace tv::literals;

class HelpCompilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kalmir_helpc_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    Dir = dir;
  }
  void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + Dir + "'").c_str()), 0); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = Dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  std::string Dir;
};

std::unique_ptr<tv::THelpTopic> Topic(const std::string& source, uint16_t context) {
  const auto r = CompileHelpSource(source, "test.txt");
  EXPECT_EQ(r ? THelpErrors{} : r.Error(), THelpErrors{});
  tv::THelpFile file(new tv::TMemoryStream(r ? *r : std::string()));
  return std::unique_ptr<tv::THelpTopic>(file.GetTopic(context));
}

TEST_F(HelpCompilerTest, CompiledFileLoadsWithTextAndCrossReference) {
  const std::string source =
      ".topic 14 hcQuit\n"
      "Выход из программы.\n"
      ".topic 28 hcSettingsDialog\n"
      "Настройки программы.\n"
      "Уйти: {Выход:hcQuit}.\n"
      "\n"
      " Esc   закрыть\n"
      ".topic 0xFF03\n"
      "Сохранить.\n";
  const std::string hlp = Dir + "/KALMIR.HLP";
  const auto compiled = CompileHelpFile(Write("help.txt", source), hlp);
  ASSERT_TRUE(compiled) << compiled.Error()[0];

  auto* stream = new tv::TDosStream(hlp, tv::stOpenRead);
  tv::THelpFile file(stream);
  ASSERT_EQ(stream->Status, tv::stOk);
  std::unique_ptr<tv::THelpTopic> settings(file.GetTopic(28));
  ASSERT_EQ(settings->Paragraphs.size(), 2u);
  EXPECT_TRUE(settings->Paragraphs[0].Wrap);
  EXPECT_EQ(settings->Paragraphs[0].Text, "Настройки программы. Уйти: Выход."_cp);
  EXPECT_FALSE(settings->Paragraphs[1].Wrap);
  EXPECT_EQ(settings->Paragraphs[1].Text, "\n Esc   закрыть"_cp);
  ASSERT_EQ(settings->CrossRefs.size(), 1u);
  const tv::THelpCrossRef& ref = settings->CrossRefs[0];
  EXPECT_EQ(ref.Paragraph, 0);
  EXPECT_EQ(settings->Paragraphs[0].Text.substr(ref.Offset, ref.Length), "Выход"_cp);
  EXPECT_EQ(ref.Context, 14);

  std::unique_ptr<tv::THelpTopic> quit(file.GetTopic(ref.Context));
  EXPECT_EQ(quit->Paragraphs.at(0).Text, "Выход из программы."_cp);
  std::unique_ptr<tv::THelpTopic> save(file.GetTopic(0xFF03));
  EXPECT_EQ(save->Paragraphs.at(0).Text, "Сохранить."_cp);
  std::unique_ptr<tv::THelpTopic> none(file.GetTopic(2));
  EXPECT_EQ(none->Paragraphs.at(0).Text, tv::kNoHelpText);
}

TEST(HelpSourceTest, LinesBecomeParagraphs) {
  auto t = Topic(
      "# a comment before the topic\n"
      ".topic 1\n"
      "\n"
      "  \n"
      "one\ttab\n"
      "# a comment inside a paragraph\n"
      "   two   \r\n"
      "\t{{literal} and {ref:1}\n"
      "\n"
      "\n",
      1);
  ASSERT_EQ(t->Paragraphs.size(), 2u);
  EXPECT_EQ(t->Paragraphs[0].Text, "one     tab");
  EXPECT_TRUE(t->Paragraphs[0].Wrap);
  EXPECT_EQ(t->Paragraphs[1].Text, "   two\n        {literal} and ref");
  EXPECT_FALSE(t->Paragraphs[1].Wrap);
  ASSERT_EQ(t->CrossRefs.size(), 1u);
  EXPECT_EQ(t->CrossRefs[0].Paragraph, 1);
  EXPECT_EQ(t->Paragraphs[1].Text.substr(t->CrossRefs[0].Offset, t->CrossRefs[0].Length), "ref");
  EXPECT_EQ(t->CrossRefs[0].Context, 1);
}

TEST(HelpSourceTest, NoTopicTextReplacesTheBuiltInOne) {
  auto t = Topic(".topic 1\nx\n.notopic\nСправки нет.\n", 5);
  EXPECT_EQ(t->Paragraphs.at(0).Text, "Справки нет."_cp);
}

TEST(HelpSourceTest, MistakesAreReportedWithTheirLine) {
  struct Case {
    const char* Source;
    const char* Error;
  };
  const Case cases[] = {
      {".topic 1\nsee {it:2}\n", "test.txt:2: reference to topic 2, which is not defined"},
      {".topic 1\nsee {it:hcNone}\n",
       "test.txt:2: reference to topic hcNone, which is not defined"},
      {".topic 1\n.topic 0x1\n", "test.txt:2: topic 1 is already defined at line 1"},
      {".topic 1 hcA\n.topic 2 hcA\n", "test.txt:2: name hcA is already used by topic 1 at line 1"},
      {"text\n.topic 1\n", "test.txt:1: text outside a topic (start one with .topic)"},
      {".topic 1\n.toppic 2\n", "test.txt:2: unknown directive '.toppic'"},
      {".topic 65536\n", "test.txt:1: '.topic' needs a help context number from 0 to 65535"},
      {".topic\n", "test.txt:1: '.topic' needs a help context number from 0 to 65535"},
      {".topic 1 a b\n", "test.txt:1: '.topic' takes a number and at most one name"},
      {".topic 1 9x\n", "test.txt:1: '9x' is not a topic name (letters, digits and _)"},
      {".topic 1\na {b:1\n", "test.txt:2: a cross reference is written {text:target}"},
      {".topic 1\na {b}\n", "test.txt:2: a cross reference is written {text:target}"},
      {".topic 1\na {:1}\n",
       "test.txt:2: a cross reference needs a text and one target: {text:target}"},
      {".topic 1\n€\n", "test.txt:2: character U+20AC has no code page 866 form"},
      {".topic 1\n\xC3\n", "test.txt:2: broken UTF-8"},
      {".notopic\n.notopic\n", "test.txt:2: '.notopic' is already given at line 1"},
  };
  for (const Case& c : cases) {
    const auto r = CompileHelpSource(c.Source, "test.txt");
    ASSERT_FALSE(r) << c.Source;
    EXPECT_EQ(r.Error(), THelpErrors{c.Error}) << c.Source;
  }
}

int RunTool(const std::string& args, std::string& stderrText, const std::string& dir) {
  const char* build = std::getenv("KALMIR_BUILD_DIR");
  if (build == nullptr) return -1;
  const std::string errPath = dir + "/stderr.txt";
  const int status =
      std::system((std::string(build) + "/kalmir-helpc " + args + " 2>" + errPath).c_str());
  std::ifstream err(errPath);
  std::stringstream text;
  text << err.rdbuf();
  stderrText = text.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HelpCompilerTest, ToolExitsWithOneAndLeavesNoFileOnAnError) {
  if (std::getenv("KALMIR_BUILD_DIR") == nullptr) GTEST_SKIP() << "run through ctest";
  const std::string good = Write("good.txt", ".topic 1\nРаз.\n");
  const std::string bad = Write("bad.txt", ".topic 1\n{Два:2}\n.topic 1\n");
  const std::string out = Dir + "/out.hlp";
  std::string err;

  EXPECT_EQ(RunTool(good + " " + out, err, Dir), 0) << err;
  EXPECT_TRUE(Exists(out));
  EXPECT_EQ(RunTool(bad + " " + out, err, Dir), 1);
  EXPECT_EQ(err, bad + ":3: topic 1 is already defined at line 1\n" + bad +
                     ":2: reference to topic 2, which is not defined\n");
  EXPECT_FALSE(Exists(out));
  EXPECT_EQ(RunTool(Dir + "/missing.txt " + out, err, Dir), 1);
  EXPECT_NE(err.find("cannot read"), std::string::npos) << err;
  EXPECT_EQ(RunTool("", err, Dir), 1);
  EXPECT_NE(err.find("usage: kalmir-helpc SOURCE OUTPUT"), std::string::npos);
}

}  // namespace
}  // namespace kalmir
