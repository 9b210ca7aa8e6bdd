#include "models/calllog/match_mask.h"

#include <gtest/gtest.h>

namespace kalmir {
namespace {

struct MaskCase {
  const char* Number;
  const char* Mask;
  bool Match;
};

class MatchMaskTable : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MatchMaskTable, ComparesAlongTheNumber) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(MatchMask(c.Number, c.Mask), c.Match) << '"' << c.Number << "\" / \"" << c.Mask << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchMaskTable,
    ::testing::Values(
        // Seven wildcards: every number, whatever it holds.
        MaskCase{"5000002", "-------", true}, MaskCase{"50-00-2", "-------", true},
        MaskCase{"P_ AH", "-------", true}, MaskCase{"", "-------", true},
        // Seven digits: that number, and every shorter number that begins it.
        MaskCase{"5000002", "5000002", true}, MaskCase{"500", "5000002", true},
        MaskCase{"5000003", "5000002", false}, MaskCase{"501", "5000002", false},
        MaskCase{"6000002", "5000002", false}, MaskCase{"", "5000002", true},
        // A stored "-" fits only a "-".
        MaskCase{"50-0002", "5000002", false}, MaskCase{"50-0002", "50-0002", true},
        MaskCase{"50-0002", "5--0002", true}, MaskCase{"5000002", "50-0002", true},
        // Wildcards and digits mixed.
        MaskCase{"5123002", "----002", true}, MaskCase{"5123012", "----002", false},
        // A mask shorter than the number: the rest of the number fits anything.
        MaskCase{"5000002", "50", true}, MaskCase{"50-----", "50", true},
        MaskCase{"5-00002", "50", false}, MaskCase{"6000002", "5", false},
        // Bytes, not characters: a space or a letter is matched by "-" only.
        MaskCase{"50 0002", "5000002", false}, MaskCase{"50 0002", "50-0002", true}));

}  // namespace
}  // namespace kalmir
