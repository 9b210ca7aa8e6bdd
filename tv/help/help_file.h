// Help files: topics of cp866 text addressed by help context numbers, read on demand from a
// stream, and the layout of a topic for a window of a given width.
//
// A topic is a list of paragraphs and a list of cross references. A paragraph is either
// text to be wrapped to the window's width (words separated by spaces) or lines kept as
// they are (separated by 0x0A; blank lines of a topic are such lines). A cross reference
// marks a stretch of one paragraph's text as a link to another topic.
//
// File format. All integers are little-endian; offsets count from the start of the file.
//
//   Header, 16 bytes
//     0   8  signature "KLMRHLP" followed by 0x1A
//     8   2  version, 1
//    10   2  TopicCount, the number of index entries
//    12   4  NoTopicOffset: offset of the topic record shown for a context that has no
//            topic of its own; 0 = the built-in text
//   Index, from offset 16: TopicCount entries of 8 bytes, written in ascending context
//   order (a reader sorts them itself; of two entries for one context the first counts)
//     0   2  help context
//     2   2  0
//     4   4  offset of the topic record
//   Topic record, anywhere in the file
//     0   4  Size: the number of bytes of the record after this field
//     4   2  ParagraphCount
//     6   2  CrossRefCount
//     8      ParagraphCount paragraphs, each
//              0   1  kind: 0 = lines kept as they are, 1 = wrapped
//              1   2  length L
//              3   L  text, cp866
//            then CrossRefCount cross references of 8 bytes, each
//              0   2  index of the paragraph holding the reference's text
//              2   2  offset of that text within the paragraph
//              4   2  length of the text, at least 1
//              6   2  help context of the target topic
//
// Outside bytes are never trusted: every size and offset is checked against the file's size
// before anything is read or allocated, and a record whose parts do not add up exactly to
// its Size, or whose cross references leave their paragraph, counts as absent. A damaged
// file therefore shows the no-topic text, never garbage and never a crash. A file with a
// wrong signature or version has no topics at all.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tv/base/object.h"
#include "tv/base/stream.h"

namespace tv {

struct THelpParagraph {
  bool Wrap = true;
  std::string Text;  // cp866; the lines of a kept paragraph are separated by '\n'
};

struct THelpCrossRef {
  int Paragraph = 0;
  int Offset = 0;
  int Length = 0;
  uint16_t Context = 0;
};

// Where a cross reference shows after layout. A reference that a line end splits gives one
// spot per line, all with the same Ref.
struct THelpRefSpot {
  int Ref = 0;  // index into THelpTopic::CrossRefs
  int Line = 0;
  int Column = 0;
  int Length = 0;
  uint16_t Context = 0;
};

struct THelpLayout {
  std::vector<std::string> Lines;
  std::vector<THelpRefSpot> Spots;  // in the order of CrossRefs, pieces top to bottom
};

class THelpTopic : public TObject {
 public:
  void AddParagraph(std::string text, bool wrap) { Paragraphs.push_back({wrap, std::move(text)}); }

  // Lines for a window width columns wide (at least 1). Wrapped paragraphs break at spaces,
  // preferring spaces outside cross references, and a word longer than the width is cut;
  // kept lines are not shortened. Paragraphs follow each other with no line in between.
  THelpLayout Layout(int width) const;

  std::vector<THelpParagraph> Paragraphs;
  std::vector<THelpCrossRef> CrossRefs;
};

// The text of the topic given for a context that the file does not answer.
inline constexpr const char* kNoHelpText = "No help available in this context.";

class THelpFile : public TObject {
 public:
  // Takes ownership of the stream. The stream's Status tells whether the file could be
  // opened; the help file itself never fails, it only answers with the no-topic text.
  explicit THelpFile(TStream* s);

  // The topic for context, or the no-topic text; the caller owns the result.
  THelpTopic* GetTopic(uint16_t context);

  TStream* GetStream() const { return Stream.get(); }
  // True when the header and index were sound.
  bool Valid() const { return IsValid; }

 private:
  std::unique_ptr<THelpTopic> ReadTopic(uint32_t offset);

  std::unique_ptr<TStream> Stream;
  int64_t FileSize = 0;
  bool IsValid = false;
  uint32_t NoTopicOffset = 0;
  std::vector<std::pair<uint16_t, uint32_t>> Index;  // sorted by context, first entry wins
};

// Part of the framework's start-up; help files need no stream registration here, so this
// only exists to be called.
void RegisterHelpFile();

// The bytes of a help file holding topics and, when given, the no-topic text. Throws
// std::invalid_argument when a topic does not fit the format (a paragraph of more than
// 65535 bytes, more than 65535 paragraphs or references, a reference outside its paragraph).
std::string BuildHelpFile(const std::map<uint16_t, THelpTopic>& topics,
                          const THelpTopic* noTopic = nullptr);

}  // namespace tv
