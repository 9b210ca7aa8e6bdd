// The help manual as the build makes it (KALMIR.HLP beside the program): a topic for every
// help context of the program, and text that fits the help window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tv/base/stream.h"
#include "tv/help/help_file.h"
#include "vocabulary/commands.h"

namespace kalmir {
namespace {

// The interior of the help window: 50 columns less the frame.
constexpr int kHelpTextWidth = 48;

constexpr uint16_t kContexts[] = {
    hcMaskDialog, hcSearchWindow, hcBookView,  hcCallLogView,    hcFileMenu,   hcAbout,
    hcShell,      hcQuit,         hcUnitMenu,  hcUpdateCalls,    hcEditMenu,   hcShowCursor,
    hcMark,       hcUnmarkAll,    hcNewRecord, hcDeleteRecord,   hcEditRecord, hcTransfer,
    hcMaskSearch, hcWindowMenu,   hcSettings,  hcSettingsDialog, hcSave,       hcResize,
    hcZoom,       hcNext,
};

// The topics reached only through cross references: the contents and the manual's own.
constexpr uint16_t kReferencedTopics[] = {1000, 1001, 1002, 1003, 1010, 1011};

class HelpManualTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("KALMIR_BUILD_DIR");
    ASSERT_NE(dir, nullptr) << "KALMIR_BUILD_DIR names the build folder";
    auto* stream = new tv::TDosStream(std::string(dir) + "/KALMIR.HLP", tv::stOpenRead);
    File = std::make_unique<tv::THelpFile>(stream);
    ASSERT_EQ(stream->Status, tv::stOk);
    ASSERT_TRUE(File->Valid());
  }
  std::unique_ptr<tv::THelpFile> File;
};

TEST_F(HelpManualTest, ExplainsThePortsReasonsAndTheUnsavedPhoneBook) {
  for (uint16_t context : kReferencedTopics) {
    std::unique_ptr<tv::THelpTopic> topic(File->GetTopic(context));
    ASSERT_FALSE(topic->Paragraphs.empty()) << context;
    EXPECT_NE(topic->Paragraphs[0].Text, tv::kNoHelpText) << "no topic " << context;
  }
}

TEST_F(HelpManualTest, HasATopicOfItsOwnForEveryHelpContext) {
  for (uint16_t context : kContexts) {
    std::unique_ptr<tv::THelpTopic> topic(File->GetTopic(context));
    ASSERT_FALSE(topic->Paragraphs.empty()) << context;
    EXPECT_NE(topic->Paragraphs[0].Text, tv::kNoHelpText) << "no topic for " << context;
  }
}

TEST_F(HelpManualTest, EveryLineOfEveryTopicFitsTheHelpWindow) {
  std::vector<uint16_t> topics(std::begin(kContexts), std::end(kContexts));
  topics.insert(topics.end(), std::begin(kReferencedTopics), std::end(kReferencedTopics));
  for (uint16_t context : topics) {
    std::unique_ptr<tv::THelpTopic> topic(File->GetTopic(context));
    for (const std::string& line : topic->Layout(kHelpTextWidth).Lines)
      EXPECT_LE(static_cast<int>(line.size()), kHelpTextWidth) << context << ": " << line;
  }
}

}  // namespace
}  // namespace kalmir
