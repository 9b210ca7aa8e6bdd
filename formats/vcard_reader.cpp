#include "formats/vcard_reader.h"

#include "text/charset.h"
#include "text/utf8.h"

namespace kalmir {

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool ContainsNoCase(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
    if (EqualsNoCase(hay.substr(i, needle.size()), needle)) return true;
  return false;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

void TrimInPlace(std::string& s) {
  const std::string_view t = Trim(s);
  const std::size_t front = static_cast<std::size_t>(t.data() - s.data());
  s.resize(front + t.size());
  s.erase(0, front);
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiUpper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Quoted-printable to bytes; an '=' that starts no hex pair stays as it is.
void DecodeQuotedPrintable(std::string_view v, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '=' && i + 2 < v.size()) {
      const int hi = HexValue(v[i + 1]);
      const int lo = HexValue(v[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += v[i];
  }
}

// Text unescaped: \\ \, \; \: and \n \N; other backslashes stay.
void UnescapeText(std::string_view v, std::string& out) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      const char e = v[i + 1];
      if (e == 'n' || e == 'N') {
        out += '\n';
        ++i;
        continue;
      }
      if (e == '\\' || e == ',' || e == ';' || e == ':') {
        out += e;
        ++i;
        continue;
      }
    }
    out += v[i];
  }
}

// Splits v at each `separator` that no backslash escapes.
template <typename F>
void SplitUnescaped(std::string_view v, char separator, F&& part) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\') {
      ++i;
    } else if (v[i] == separator) {
      part(v.substr(start, i - start));
      start = i + 1;
    }
  }
  part(v.substr(start));
}

// "prefix given additional family suffix" of an N value; list values joined by spaces.
void ReadableName(std::string_view n, std::string& out) {
  std::string_view parts[5];
  int count = 0;
  SplitUnescaped(n, ';', [&](std::string_view p) {
    if (count < 5) parts[count] = p;
    ++count;
  });
  out.clear();
  for (int k : {3, 1, 2, 0, 4}) {
    SplitUnescaped(parts[k], ',', [&](std::string_view item) {
      std::string text;
      UnescapeText(item, text);
      const std::string_view t = Trim(text);
      if (t.empty()) return;
      if (!out.empty()) out += ' ';
      out.append(t);
    });
  }
}

}  // namespace

bool BeginsWithVCard(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = Trim(text.substr(0, end));
    if (!line.empty()) return EqualsNoCase(line, "BEGIN:VCARD");
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

TVCardStep TVCardReader::Fail(std::string message, int line) {
  Failed = true;
  Failure = text::TFormatError{std::move(message), line};
  return TVCardStep::Error;
}

bool TVCardReader::NextPhysicalLine(std::string_view& line) {
  if (Pos >= Text.size()) return false;
  const std::size_t end = Text.find_first_of("\r\n", Pos);
  const std::size_t stop = end == std::string_view::npos ? Text.size() : end;
  line = Text.substr(Pos, stop - Pos);
  Pos = stop;
  if (Pos < Text.size()) {
    if (Text[Pos] == '\r' && Pos + 1 < Text.size() && Text[Pos + 1] == '\n') ++Pos;
    ++Pos;
  }
  PhysicalLine = Line++;
  return true;
}

bool TVCardReader::NextContentLine() {
  std::string_view phys;
  if (!NextPhysicalLine(phys)) return false;
  LogicalLine = PhysicalLine;
  Logical.assign(phys);
  // Whether the value is quoted-printable is decided by the first line's head, once, so that
  // a long run of soft line breaks costs no rescanning.
  const std::size_t colon = phys.find(':');
  const bool quoted_printable = ContainsNoCase(
      phys.substr(0, colon == std::string_view::npos ? phys.size() : colon), "QUOTED-PRINTABLE");
  while (Pos < Text.size()) {
    if (quoted_printable && !Logical.empty() && Logical.back() == '=') {
      Logical.pop_back();
      NextPhysicalLine(phys);
      if (!phys.empty() && (phys.front() == ' ' || phys.front() == '\t')) phys.remove_prefix(1);
      Logical.append(phys);
      continue;
    }
    if (Text[Pos] == ' ' || Text[Pos] == '\t') {
      NextPhysicalLine(phys);
      Logical.append(phys.substr(1));
      continue;
    }
    break;
  }
  // The next piece may continue it.
  CutOff = !Last && Pos >= Text.size();
  return true;
}

bool TVCardReader::Parse(TContentLine& cl) {
  const std::string_view s = Logical;
  cl.Parameters.clear();
  std::size_t i = 0;
  std::size_t name_start = 0;
  while (i < s.size() && (IsNameChar(s[i]) || s[i] == '.')) {
    if (s[i] == '.') name_start = i + 1;
    ++i;
  }
  cl.Name = s.substr(name_start, i - name_start);
  if (cl.Name.empty() || i == s.size() || (s[i] != ';' && s[i] != ':')) {
    Fail(i == s.size() && !cl.Name.empty()
             ? "a content line without ':' between its name and its value"
             : "not a vCard content line (NAME:value)",
         LogicalLine);
    return false;
  }
  while (s[i] == ';') {
    ++i;
    const std::size_t start = i;
    while (i < s.size() && IsNameChar(s[i])) ++i;
    TParameter p;
    std::string_view first = s.substr(start, i - start);
    if (i < s.size() && s[i] == '=') {
      p.Name = first;
      ++i;
      const std::size_t value_start = i;
      while (i < s.size() && s[i] != ';' && s[i] != ':') {
        if (s[i] == '"') {
          const std::size_t close = s.find('"', i + 1);
          if (close == std::string_view::npos) {
            Fail("a parameter value in quotes is not closed", LogicalLine);
            return false;
          }
          i = close;
        }
        ++i;
      }
      std::string_view v = s.substr(value_start, i - value_start);
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      p.Value = v;
    } else {
      p.Value = first;
    }
    if (i >= s.size() || (s[i] != ';' && s[i] != ':')) {
      Fail(i >= s.size() ? "a content line without ':' between its name and its value"
                         : "a malformed parameter",
           LogicalLine);
      return false;
    }
    // An empty parameter (";;") says nothing; more than 64 are not looked at.
    if ((!p.Name.empty() || !p.Value.empty()) && cl.Parameters.size() < 64)
      cl.Parameters.push_back(p);
  }
  cl.Value = s.substr(i + 1);
  return true;
}

bool TVCardReader::DecodeValue(const TContentLine& cl, std::string& out) {
  std::string_view encoding, charset;
  for (const TParameter& p : cl.Parameters) {
    if (EqualsNoCase(p.Name, "ENCODING") || p.Name.empty()) {
      if (EqualsNoCase(p.Value, "QUOTED-PRINTABLE") || EqualsNoCase(p.Value, "B") ||
          EqualsNoCase(p.Value, "BASE64"))
        encoding = p.Value;
    } else if (EqualsNoCase(p.Name, "CHARSET")) {
      charset = p.Value;
    }
  }
  out.clear();
  if (encoding.empty()) {
    // The whole text is UTF-8 already (ImportText converted a declared charset).
    out.assign(cl.Value);
    return true;
  }
  if (!EqualsNoCase(encoding, "QUOTED-PRINTABLE")) return false;  // base64: not text
  DecodeQuotedPrintable(cl.Value, Decoded);
  if (!charset.empty() && !text::IsUtf8Name(charset)) {
    auto converted = text::ConvertToUtf8(Decoded, charset);
    if (!converted) {
      Fail("the quoted-printable value is not text in its charset: " + converted.Error().Message,
           LogicalLine);
      return false;
    }
    out = std::move(converted).Value();
  } else {
    if (!text::IsValidUtf8(Decoded)) {
      Fail("the quoted-printable value is not UTF-8 and names no other CHARSET", LogicalLine);
      return false;
    }
    out.swap(Decoded);
  }
  return true;
}

TVCardStep TVCardReader::Next(TVCard& card) {
  if (Failed) return TVCardStep::Error;
  card.Name.clear();
  card.Phones.clear();
  card.Line = 0;
  Fn.clear();
  N.clear();
  Org.clear();
  bool in_card = false, in_base64 = false;
  int depth = 0;
  const std::size_t start = Pos;
  const int startLine = Line;
  while (NextContentLine()) {
    if (CutOff) {
      Pos = start;
      Line = startLine;
      return TVCardStep::End;
    }
    if (Trim(Logical).empty()) {
      in_base64 = false;
      continue;
    }
    if (in_base64 && Logical.find(':') == std::string::npos) continue;
    in_base64 = false;
    if (!in_card) {
      if (!EqualsNoCase(Trim(Logical), "BEGIN:VCARD"))
        return Fail("text outside a card (a card runs from BEGIN:VCARD to END:VCARD)", LogicalLine);
      in_card = true;
      depth = 1;
      card.Line = LogicalLine;
      continue;
    }
    TContentLine& cl = Current;
    if (!Parse(cl)) return TVCardStep::Error;
    const bool begin = EqualsNoCase(cl.Name, "BEGIN") && EqualsNoCase(Trim(cl.Value), "VCARD");
    const bool end = EqualsNoCase(cl.Name, "END") && EqualsNoCase(Trim(cl.Value), "VCARD");
    if (begin) {
      ++depth;
      continue;
    }
    if (end) {
      if (--depth > 0) continue;
      card.Name = !Fn.empty() ? Fn : !N.empty() ? N : Org;
      return TVCardStep::Card;
    }
    if (depth > 1) continue;

    const bool is_fn = EqualsNoCase(cl.Name, "FN"), is_n = EqualsNoCase(cl.Name, "N"),
               is_org = EqualsNoCase(cl.Name, "ORG"), is_tel = EqualsNoCase(cl.Name, "TEL");
    if (!is_fn && !is_n && !is_org && !is_tel) {
      for (const TParameter& p : cl.Parameters)
        if (EqualsNoCase(p.Value, "B") || EqualsNoCase(p.Value, "BASE64")) in_base64 = true;
      continue;
    }
    if ((is_fn && !Fn.empty()) || (is_n && !N.empty()) || (is_org && !Org.empty())) continue;
    if (!DecodeValue(cl, Scratch)) {
      if (Failed) return TVCardStep::Error;
      continue;  // a base64 value
    }
    if (is_fn) {
      UnescapeText(Scratch, Fn);
      TrimInPlace(Fn);
    } else if (is_n) {
      ReadableName(Scratch, N);
    } else if (is_org) {
      SplitUnescaped(Scratch, ';', [&](std::string_view part) {
        if (!Org.empty()) return;
        UnescapeText(part, Org);
        TrimInPlace(Org);
      });
    } else {
      if (card.Phones.size() == kMaxVCardPhones)
        return Fail("more than " + std::to_string(kMaxVCardPhones) + " numbers in one card",
                    LogicalLine);
      bool uri = false;
      for (const TParameter& p : cl.Parameters)
        if (EqualsNoCase(p.Name, "VALUE") && EqualsNoCase(p.Value, "uri")) uri = true;
      std::string_view v = Trim(Scratch);
      if (v.size() >= 4 && EqualsNoCase(v.substr(0, 4), "tel:")) uri = true;
      TVCardPhone phone;
      phone.Line = LogicalLine;
      if (uri) {
        if (v.size() >= 4 && EqualsNoCase(v.substr(0, 4), "tel:")) v.remove_prefix(4);
        v = v.substr(0, v.find(';'));
      }
      UnescapeText(v, phone.Number);
      TrimInPlace(phone.Number);
      card.Phones.push_back(std::move(phone));
    }
  }
  if (in_card && !Last) {
    Pos = start;
    Line = startLine;
    return TVCardStep::End;
  }
  if (in_card) return Fail("the card that begins on this line has no END:VCARD", card.Line);
  return TVCardStep::End;
}

}  // namespace kalmir
