// The phone book comment shown beside a call: the Comment of the phone book entry whose
// Phone equals the call's number exactly (length and bytes), or nothing.
//
// The call log view and the search results find the phone book view by the broadcast
// cmFindBookView and keep it as a plain view; they do not know the phone book view's type.
// The phone book view tells them where its book is through the hook BookOfView
// (vocabulary/program_windows.h). Until something sets the hook, and for a null view (no phone
// book view answered the broadcast), every comment is empty.
#pragma once

#include <string>
#include <string_view>

namespace tv {
class TView;
}

namespace kalmir {

// One search of the book per call; cp866 bytes in and out.
std::string BookComment(tv::TView* bookView, std::string_view number);

}  // namespace kalmir
