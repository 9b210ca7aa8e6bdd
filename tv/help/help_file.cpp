#include "tv/help/help_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tv {

namespace {

constexpr char kSignature[8] = {'K', 'L', 'M', 'R', 'H', 'L', 'P', 0x1A};
constexpr uint16_t kVersion = 1;
constexpr int64_t kHeaderSize = 16;
constexpr int64_t kIndexEntrySize = 8;
// No topic of ours comes near this; a larger Size is damage, not text.
constexpr uint32_t kMaxTopicSize = 1u << 20;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Set32(std::string& out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<char>(v >> (8 * k) & 0xFF);
}

// Reads a topic record's body; every read is checked against what is left.
class TCursor {
 public:
  TCursor(const std::vector<uint8_t>& bytes) : Bytes(bytes) {}
  bool Take(size_t n, const uint8_t*& p) {
    if (Bytes.size() - Pos < n) return false;
    p = Bytes.data() + Pos;
    Pos += n;
    return true;
  }
  bool U8(int& v) {
    const uint8_t* p;
    if (!Take(1, p)) return false;
    v = p[0];
    return true;
  }
  bool U16(int& v) {
    const uint8_t* p;
    if (!Take(2, p)) return false;
    v = Get16(p);
    return true;
  }
  bool AtEnd() const { return Pos == Bytes.size(); }

 private:
  const std::vector<uint8_t>& Bytes;
  size_t Pos = 0;
};

THelpTopic* BuiltInNoTopic() {
  auto* topic = new THelpTopic;
  topic->AddParagraph(kNoHelpText, true);
  return topic;
}

bool IsBlank(char c) { return c == ' ' || c == '\n'; }

// Line ranges [start, end) of a wrapped paragraph. protect[i] marks bytes inside a cross
// reference, where a break is taken only when nothing else fits.
std::vector<std::pair<int, int>> WrapRanges(const std::string& t, const std::vector<bool>& protect,
                                            int width) {
  std::vector<std::pair<int, int>> ranges;
  const int n = static_cast<int>(t.size());
  int s = 0;
  while (true) {
    while (s < n && IsBlank(t[s])) ++s;
    if (s >= n) break;
    int e = n;
    int next = n;
    if (n - s > width) {
      const int limit = s + width;
      int p = -1;
      for (int i = limit; i > s && p < 0; --i)
        if (IsBlank(t[i]) && !protect[i]) p = i;
      for (int i = limit; i > s && p < 0; --i)
        if (IsBlank(t[i])) p = i;
      e = next = p < 0 ? limit : p;
    }
    while (e > s && IsBlank(t[e - 1])) --e;
    ranges.push_back({s, e});
    s = next;
  }
  return ranges;
}

std::vector<std::pair<int, int>> KeptRanges(const std::string& t) {
  std::vector<std::pair<int, int>> ranges;
  int s = 0;
  for (int i = 0; i <= static_cast<int>(t.size()); ++i) {
    if (i == static_cast<int>(t.size()) || t[i] == '\n') {
      ranges.push_back({s, i});
      s = i + 1;
    }
  }
  return ranges;
}

bool RefFits(const THelpCrossRef& r, const std::vector<THelpParagraph>& paragraphs) {
  if (r.Paragraph < 0 || r.Paragraph >= static_cast<int>(paragraphs.size())) return false;
  const auto size = static_cast<int64_t>(paragraphs[r.Paragraph].Text.size());
  return r.Length >= 1 && r.Offset >= 0 && int64_t{r.Offset} + r.Length <= size;
}

}  // namespace

THelpLayout THelpTopic::Layout(int width) const {
  width = std::max(width, 1);
  THelpLayout out;
  std::vector<std::vector<std::pair<int, int>>> paragraphLines(Paragraphs.size());
  std::vector<int> firstLine(Paragraphs.size());
  for (size_t p = 0; p < Paragraphs.size(); ++p) {
    const THelpParagraph& para = Paragraphs[p];
    if (para.Wrap) {
      std::vector<bool> protect(para.Text.size(), false);
      for (const THelpCrossRef& r : CrossRefs)
        if (r.Paragraph == static_cast<int>(p) && RefFits(r, Paragraphs))
          std::fill(protect.begin() + r.Offset, protect.begin() + r.Offset + r.Length, true);
      paragraphLines[p] = WrapRanges(para.Text, protect, width);
    } else {
      paragraphLines[p] = KeptRanges(para.Text);
    }
    firstLine[p] = static_cast<int>(out.Lines.size());
    for (auto [s, e] : paragraphLines[p]) {
      std::string line = para.Text.substr(s, e - s);
      std::replace(line.begin(), line.end(), '\n', ' ');
      out.Lines.push_back(std::move(line));
    }
  }
  for (size_t k = 0; k < CrossRefs.size(); ++k) {
    const THelpCrossRef& r = CrossRefs[k];
    if (!RefFits(r, Paragraphs)) continue;
    const auto& lines = paragraphLines[r.Paragraph];
    for (size_t l = 0; l < lines.size(); ++l) {
      const int a = std::max(r.Offset, lines[l].first);
      const int b = std::min(r.Offset + r.Length, lines[l].second);
      if (a < b)
        out.Spots.push_back({static_cast<int>(k), firstLine[r.Paragraph] + static_cast<int>(l),
                             a - lines[l].first, b - a, r.Context});
    }
  }
  return out;
}

THelpFile::THelpFile(TStream* s) : Stream(s) {
  if (Stream->Status != stOk) return;
  FileSize = Stream->GetSize();
  if (Stream->Status != stOk || FileSize < kHeaderSize) return;
  uint8_t header[kHeaderSize];
  Stream->Seek(0);
  if (!Stream->Read(header, sizeof header)) return;
  if (std::memcmp(header, kSignature, sizeof kSignature) != 0 || Get16(header + 8) != kVersion)
    return;
  const int count = Get16(header + 10);
  if (kHeaderSize + count * kIndexEntrySize > FileSize) return;
  std::vector<uint8_t> index(static_cast<size_t>(count * kIndexEntrySize));
  if (count > 0 && !Stream->Read(index.data(), index.size())) return;
  for (int k = 0; k < count; ++k) {
    const uint8_t* e = index.data() + k * kIndexEntrySize;
    Index.push_back({Get16(e), Get32(e + 4)});
  }
  std::stable_sort(Index.begin(), Index.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  NoTopicOffset = Get32(header + 12);
  IsValid = true;
}

std::unique_ptr<THelpTopic> THelpFile::ReadTopic(uint32_t offset) {
  if (Stream->Status != stOk || int64_t{offset} + 4 > FileSize) return nullptr;
  uint8_t sizeField[4];
  Stream->Seek(offset);
  if (!Stream->Read(sizeField, 4)) return nullptr;
  const uint32_t size = Get32(sizeField);
  if (size > kMaxTopicSize || int64_t{offset} + 4 + size > FileSize) return nullptr;
  std::vector<uint8_t> body(size);
  if (size > 0 && !Stream->Read(body.data(), size)) return nullptr;

  TCursor in(body);
  int paragraphs = 0;
  int refs = 0;
  if (!in.U16(paragraphs) || !in.U16(refs)) return nullptr;
  auto topic = std::make_unique<THelpTopic>();
  for (int k = 0; k < paragraphs; ++k) {
    int kind = 0;
    int length = 0;
    const uint8_t* text = nullptr;
    if (!in.U8(kind) || kind > 1 || !in.U16(length) || !in.Take(length, text)) return nullptr;
    topic->AddParagraph(std::string(reinterpret_cast<const char*>(text), length), kind == 1);
  }
  for (int k = 0; k < refs; ++k) {
    THelpCrossRef r;
    int context = 0;
    if (!in.U16(r.Paragraph) || !in.U16(r.Offset) || !in.U16(r.Length) || !in.U16(context))
      return nullptr;
    r.Context = static_cast<uint16_t>(context);
    if (!RefFits(r, topic->Paragraphs)) return nullptr;
    topic->CrossRefs.push_back(r);
  }
  if (!in.AtEnd()) return nullptr;
  return topic;
}

THelpTopic* THelpFile::GetTopic(uint16_t context) {
  auto it = std::lower_bound(Index.begin(), Index.end(), context,
                             [](const auto& e, uint16_t c) { return e.first < c; });
  if (it != Index.end() && it->first == context) {
    if (auto topic = ReadTopic(it->second)) return topic.release();
  }
  if (NoTopicOffset != 0) {
    if (auto topic = ReadTopic(NoTopicOffset)) return topic.release();
  }
  return BuiltInNoTopic();
}

void RegisterHelpFile() {}

std::string BuildHelpFile(const std::map<uint16_t, THelpTopic>& topics, const THelpTopic* noTopic) {
  auto check = [](bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(what);
  };
  auto record = [&](const THelpTopic& t) {
    check(t.Paragraphs.size() <= 0xFFFF, "more than 65535 paragraphs in a topic");
    check(t.CrossRefs.size() <= 0xFFFF, "more than 65535 cross references in a topic");
    std::string body;
    Put16(body, static_cast<uint32_t>(t.Paragraphs.size()));
    Put16(body, static_cast<uint32_t>(t.CrossRefs.size()));
    for (const THelpParagraph& p : t.Paragraphs) {
      check(p.Text.size() <= 0xFFFF, "a paragraph longer than 65535 bytes");
      body.push_back(p.Wrap ? 1 : 0);
      Put16(body, static_cast<uint32_t>(p.Text.size()));
      body += p.Text;
    }
    for (const THelpCrossRef& r : t.CrossRefs) {
      check(RefFits(r, t.Paragraphs), "a cross reference outside its paragraph");
      Put16(body, static_cast<uint32_t>(r.Paragraph));
      Put16(body, static_cast<uint32_t>(r.Offset));
      Put16(body, static_cast<uint32_t>(r.Length));
      Put16(body, r.Context);
    }
    check(body.size() <= kMaxTopicSize, "a topic larger than 1 MiB");
    std::string out;
    Put32(out, static_cast<uint32_t>(body.size()));
    return out + body;
  };

  check(topics.size() <= 0xFFFF, "more than 65535 topics");
  std::string out(kSignature, sizeof kSignature);
  Put16(out, kVersion);
  Put16(out, static_cast<uint32_t>(topics.size()));
  Put32(out, 0);  // NoTopicOffset, set below
  const size_t indexAt = out.size();
  out.append(topics.size() * kIndexEntrySize, '\0');
  size_t entry = indexAt;
  for (const auto& [context, topic] : topics) {
    out[entry] = static_cast<char>(context & 0xFF);
    out[entry + 1] = static_cast<char>(context >> 8);
    Set32(out, entry + 4, static_cast<uint32_t>(out.size()));
    out += record(topic);
    entry += kIndexEntrySize;
  }
  if (noTopic != nullptr) {
    Set32(out, 12, static_cast<uint32_t>(out.size()));
    out += record(*noTopic);
  }
  check(out.size() <= 0xFFFFFFFFu, "a help file larger than 4 GiB");
  return out;
}

}  // namespace tv
