// The rule by which a number fits a mask of the search by mask.
//
// A mask is 1 to 7 characters of "-" and the digits; "-" stands for any one character.
#pragma once

#include <cstddef>
#include <string_view>

namespace kalmir {

// The longest mask the dialog takes, the length of a full number.
inline constexpr std::size_t kMaskLength = 7;

// Whether number fits mask, comparing bytes position by position along the number:
//  - where the mask has "-", any character of the number fits, a stored "-" (a digit the
//    unit did not make out) among them;
//  - where the mask has a digit, only that digit fits, so a stored "-" fits no digit;
//  - where the number is longer than the mask, its remaining characters fit whatever they
//    are: a short mask is read as if filled up with "-", so "50" finds every number that
//    begins with 50;
//  - where the mask is longer than the number, the mask's remaining characters are not
//    looked at, so a short number (the empty one too) fits every mask it begins.
// This is the one rule for the whole program; nothing else compares numbers with masks.
bool MatchMask(std::string_view number, std::string_view mask);

}  // namespace kalmir
