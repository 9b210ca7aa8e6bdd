#include "tools/unitsim/unit_command.h"

#include <gtest/gtest.h>

namespace kalmir::unitsim {
namespace {

TEST(UnitCommandTest, CommandsAndTheirArguments) {
  using K = TUnitCommand;
  struct {
    const char* Line;
    K::TKind Kind;
    int Count;
    bool On;
  } cases[] = {
      {"announce", K::Announce, 0, false},
      {"  badsum  # comment", K::BadSum, 0, false},
      {"silent on", K::Silent, 0, true},
      {"silent off", K::Silent, 0, false},
      {"stopafter 0", K::StopAfter, 0, false},
      {"stopafter 694", K::StopAfter, 694, false},
      {"noise 12", K::Noise, 12, false},
      {"flood 600", K::Flood, 600, false},
      {"flood 0", K::Flood, 0, false},
      {"slow 300", K::Slow, 300, false},
      {"slow 0", K::Slow, 0, false},
      {"unplug", K::Unplug, 0, false},
      {"replug", K::Replug, 0, false},
      {"clear", K::Clear, 0, false},
      {"help", K::Help, 0, false},
      {"quit\r", K::Quit, 0, false},
      {"", K::None, 0, false},
      {"   # only a comment", K::None, 0, false},
  };
  for (const auto& c : cases) {
    const auto command = ParseCommand(c.Line);
    ASSERT_TRUE(command) << c.Line << ": " << command.Error().Message;
    EXPECT_EQ(command->Kind, c.Kind) << c.Line;
    EXPECT_EQ(command->Count, c.Count) << c.Line;
    EXPECT_EQ(command->On, c.On) << c.Line;
  }
}

TEST(UnitCommandTest, AddAndStoreCarryTheCall) {
  const auto parsed = ParseCommand("add 84-2-17 P 18 11 12 3");
  ASSERT_TRUE(parsed) << parsed.Error().Message;
  const TUnitCommand& add = *parsed;
  EXPECT_EQ(add.Kind, TUnitCommand::Add);
  EXPECT_EQ(add.Call.Number, "84-2-17");
  EXPECT_EQ(add.Call.Category, 'P');
  EXPECT_EQ(add.Call.Day, 18);
  EXPECT_EQ(add.Call.Month, 11);
  EXPECT_EQ(add.Call.Hour, 12);
  EXPECT_EQ(add.Call.Minute, 3);
  EXPECT_EQ(ParseCommand("store 84-2-17 P 18 11 12 3")->Kind, TUnitCommand::Store);
  EXPECT_EQ(ParseCall("84-2-17 P 18 11 12 3")->Kind, TUnitCommand::Store);
}

TEST(UnitCommandTest, MalformedLinesAreErrors) {
  for (const char* line : {"add 4951234 1 17 11 23",
                           "add 4951234 1 17 11 23 40 7",
                           "add 495123 1 17 11 23 40",
                           "add 4951234 12 17 11 23 40",
                           "add 4951234 1 17 11 2x 40",
                           "add 4951234 1 17 16 23 40",
                           "silent",
                           "silent maybe",
                           "stopafter",
                           "stopafter -1",
                           "stopafter 695",
                           "noise x",
                           "flood",
                           "flood on",
                           "flood -1",
                           "flood 86401",
                           "slow",
                           "slow 60001",
                           "slow 1.5",
                           "unplug now",
                           "replug 2",
                           "announce now",
                           "dance"}) {
    const auto command = ParseCommand(line);
    ASSERT_FALSE(command) << line;
    EXPECT_NE(command.Error().Message, "") << line;
  }
}

}  // namespace
}  // namespace kalmir::unitsim
