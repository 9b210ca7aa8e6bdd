#include "tools/helpc/help_compiler.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

#include "text/cp866.h"
#include "tv/base/stream.h"
#include "tv/help/help_file.h"

namespace kalmir {

namespace {

struct TRefDraft {
  int Offset = 0;
  int Length = 0;
  std::string Target;
  int Line = 0;
};

struct TLineDraft {
  bool Kept = false;
  std::string Text;  // cp866
  std::vector<TRefDraft> Refs;
};

struct TTopicDraft {
  int Line = 0;
  bool NoTopic = false;
  uint16_t Context = 0;
  std::vector<TLineDraft> Lines;
};

bool ParseContext(std::string_view s, uint16_t& value) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty() || s.size() > 6) return false;
  long v = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
      digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    else
      return false;
    v = v * base + digit;
  }
  if (v > 0xFFFF) return false;
  value = static_cast<uint16_t>(v);
  return true;
}

bool IsName(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (true) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) break;
    const size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    words.push_back(s.substr(start, i - start));
  }
  return words;
}

// Tabs to spaces, counting columns in characters, not bytes.
std::string ExpandTabs(std::string_view s) {
  std::string out;
  int column = 0;
  for (char c : s) {
    if (c == '\t') {
      do {
        out.push_back(' ');
        ++column;
      } while (column % 8 != 0);
      continue;
    }
    out.push_back(c);
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
  }
  return out;
}

class TCompiler {
 public:
  explicit TCompiler(std::string sourceName) : SourceName(std::move(sourceName)) {}

  text::TResult<std::string, THelpErrors> Run(std::string_view utf8) {
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= utf8.size()) {
      size_t end = utf8.find('\n', pos);
      if (end == std::string_view::npos) end = utf8.size();
      ++lineNo;
      Line(utf8.substr(pos, end - pos), lineNo);
      pos = end + 1;
    }
    return Finish();
  }

 private:
  void Error(int line, const std::string& message) {
    Errors.push_back(SourceName + ":" + std::to_string(line) + ": " + message);
  }

  // Appends the cp866 form of utf8 to out; false after reporting a character that has none.
  bool AppendCp866(std::string_view utf8, int line, std::string& out) {
    for (size_t i = 0; i < utf8.size();) {
      bool valid;
      const char32_t cp = text::DecodeUtf8At(utf8, i, valid);
      if (!valid || text::Cp866FromCodePoint(cp) < 0) {
        char text[64];
        if (!valid || cp == text::kReplacementCharacter)
          std::snprintf(text, sizeof text, "broken UTF-8");
        else
          std::snprintf(text, sizeof text, "character U+%04X has no code page 866 form",
                        static_cast<unsigned>(cp));
        Error(line, text);
        return false;
      }
    }
    out += text::Cp866FromUtf8(utf8);
    return true;
  }

  void Line(std::string_view raw, int lineNo) {
    std::string s = ExpandTabs(raw);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    if (!s.empty() && s[0] == '#') return;
    if (!s.empty() && s[0] == '.') {
      Directive(s, lineNo);
      return;
    }
    if (Current < 0) {
      // After a rejected directive its text is skipped; it has been reported once already.
      if (!s.empty() && !Skipping) Error(lineNo, "text outside a topic (start one with .topic)");
      return;
    }
    TLineDraft draft = Markup(s, lineNo);
    draft.Kept = s.empty() || s[0] == ' ';
    Topics[Current].Lines.push_back(std::move(draft));
  }

  void Directive(const std::string& s, int lineNo) {
    const std::vector<std::string_view> words = Words(s);
    Skipping = true;
    if (words[0] == ".notopic") {
      if (words.size() > 1) Error(lineNo, "'.notopic' takes nothing after it");
      if (NoTopicLine > 0) {
        Error(lineNo, "'.notopic' is already given at line " + std::to_string(NoTopicLine));
        Current = -1;
        return;
      }
      NoTopicLine = lineNo;
      Topics.push_back({lineNo, true, 0, {}});
      Current = static_cast<int>(Topics.size()) - 1;
      return;
    }
    if (words[0] != ".topic") {
      Error(lineNo, "unknown directive '" + std::string(words[0]) + "'");
      Current = -1;
      return;
    }
    Current = -1;  // text after a broken .topic line belongs nowhere
    uint16_t context = 0;
    if (words.size() < 2 || !ParseContext(words[1], context)) {
      Error(lineNo, "'.topic' needs a help context number from 0 to 65535");
      return;
    }
    if (words.size() > 3) {
      Error(lineNo, "'.topic' takes a number and at most one name");
      return;
    }
    if (auto it = ContextLine.find(context); it != ContextLine.end()) {
      Error(lineNo, "topic " + std::to_string(context) + " is already defined at line " +
                        std::to_string(it->second));
      return;
    }
    if (words.size() == 3) {
      const std::string name(words[2]);
      if (!IsName(name)) {
        Error(lineNo, "'" + name + "' is not a topic name (letters, digits and _)");
        return;
      }
      if (auto it = Names.find(name); it != Names.end()) {
        Error(lineNo, "name " + name + " is already used by topic " + std::to_string(it->second) +
                          " at line " + std::to_string(ContextLine[it->second]));
        return;
      }
      Names[name] = context;
    }
    ContextLine[context] = lineNo;
    Topics.push_back({lineNo, false, context, {}});
    Current = static_cast<int>(Topics.size()) - 1;
  }

  TLineDraft Markup(std::string_view s, int lineNo) {
    TLineDraft draft;
    std::string plain;
    auto flush = [&] {
      AppendCp866(plain, lineNo, draft.Text);
      plain.clear();
    };
    size_t i = 0;
    while (i < s.size()) {
      if (s[i] != '{') {
        plain.push_back(s[i++]);
        continue;
      }
      if (i + 1 < s.size() && s[i + 1] == '{') {
        plain.push_back('{');
        i += 2;
        continue;
      }
      const size_t close = s.find('}', i);
      const std::string_view inner =
          s.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
      const size_t colon = inner.rfind(':');
      if (close == std::string_view::npos || inner.find('{') != std::string_view::npos ||
          colon == std::string_view::npos) {
        Error(lineNo, "a cross reference is written {text:target}");
        break;
      }
      const std::string_view text = inner.substr(0, colon);
      std::vector<std::string_view> target = Words(inner.substr(colon + 1));
      if (text.empty() || target.size() != 1) {
        Error(lineNo, "a cross reference needs a text and one target: {text:target}");
        i = close + 1;
        continue;
      }
      flush();
      TRefDraft ref;
      ref.Offset = static_cast<int>(draft.Text.size());
      AppendCp866(text, lineNo, draft.Text);
      ref.Length = static_cast<int>(draft.Text.size()) - ref.Offset;
      ref.Target = std::string(target[0]);
      ref.Line = lineNo;
      draft.Refs.push_back(ref);
      i = close + 1;
    }
    flush();
    return draft;
  }

  bool Resolve(const std::string& target, uint16_t& context) {
    if (ParseContext(target, context)) return ContextLine.count(context) != 0;
    auto it = Names.find(target);
    if (it == Names.end()) return false;
    context = it->second;
    return true;
  }

  tv::THelpTopic Build(const TTopicDraft& draft) {
    tv::THelpTopic topic;
    auto blank = [](const TLineDraft& l) { return l.Kept && l.Text.empty(); };
    size_t first = 0;
    size_t last = draft.Lines.size();
    while (first < last && blank(draft.Lines[first])) ++first;
    while (last > first && blank(draft.Lines[last - 1])) --last;
    for (size_t k = first; k < last; ++k) {
      const TLineDraft& line = draft.Lines[k];
      const bool continues = k > first && draft.Lines[k - 1].Kept == line.Kept;
      if (!continues) topic.AddParagraph("", !line.Kept);
      std::string& text = topic.Paragraphs.back().Text;
      if (continues) text.push_back(line.Kept ? '\n' : ' ');
      for (const TRefDraft& r : line.Refs) {
        uint16_t context = 0;
        if (!Resolve(r.Target, context)) {
          Error(r.Line, "reference to topic " + r.Target + ", which is not defined");
          continue;
        }
        topic.CrossRefs.push_back({static_cast<int>(topic.Paragraphs.size()) - 1,
                                   static_cast<int>(text.size()) + r.Offset, r.Length, context});
      }
      text += line.Text;
      if (text.size() > 0xFFFF) {
        Error(line.Refs.empty() ? draft.Line : line.Refs[0].Line,
              "a paragraph longer than 65535 characters; split it with a blank line");
        return topic;
      }
    }
    return topic;
  }

  text::TResult<std::string, THelpErrors> Finish() {
    std::map<uint16_t, tv::THelpTopic> topics;
    std::optional<tv::THelpTopic> noTopic;
    for (const TTopicDraft& draft : Topics) {
      if (draft.NoTopic)
        noTopic = Build(draft);
      else
        topics[draft.Context] = Build(draft);
    }
    if (!Errors.empty()) return std::move(Errors);
    try {
      return tv::BuildHelpFile(topics, noTopic ? &*noTopic : nullptr);
    } catch (const std::invalid_argument& e) {
      Errors.push_back(SourceName + ": " + e.what());
    }
    return std::move(Errors);
  }

  std::string SourceName;
  THelpErrors Errors;
  std::vector<TTopicDraft> Topics;
  int Current = -1;
  int NoTopicLine = 0;
  bool Skipping = false;
  std::map<uint16_t, int> ContextLine;
  std::map<std::string, uint16_t> Names;
};

std::string SystemError(const std::string& what, const std::string& path, int info) {
  return "cannot " + what + " " + path + ": " + std::strerror(info ? info : EIO);
}

}  // namespace

text::TResult<std::string, THelpErrors> CompileHelpSource(std::string_view utf8,
                                                          const std::string& sourceName) {
  return TCompiler(sourceName).Run(utf8);
}

text::TStatusOf<THelpErrors> CompileHelpFile(const std::string& sourcePath,
                                             const std::string& outputPath) {
  std::string source;
  {
    tv::TDosStream in(sourcePath, tv::stOpenRead);
    source.resize(static_cast<size_t>(in.GetSize()));
    in.Read(source.data(), source.size());
    if (in.Status != tv::stOk) {
      return THelpErrors{SystemError("read", sourcePath, in.ErrorInfo)};
    }
  }
  auto result = CompileHelpSource(source, sourcePath);
  if (!result) {
    ::unlink(outputPath.c_str());
    return std::move(result).Error();
  }
  tv::TDosStream out(outputPath, tv::stCreate);
  out.Write(result->data(), result->size());
  if (out.Status != tv::stOk) {
    ::unlink(outputPath.c_str());
    return THelpErrors{SystemError("write", outputPath, out.ErrorInfo)};
  }
  return {};
}

}  // namespace kalmir
