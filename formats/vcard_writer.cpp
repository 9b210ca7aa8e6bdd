#include "formats/vcard_writer.h"

#include "text/utf8.h"

namespace kalmir {

namespace {

constexpr std::size_t kMaxLineOctets = 75;

// Appends units of a content line, folding before a unit that would pass the limit.
class TFoldedLine {
 public:
  explicit TFoldedLine(std::string& out) : Out(out) {}
  void Unit(std::string_view bytes) {
    if (Octets + bytes.size() > kMaxLineOctets) {
      Out += "\r\n ";
      Octets = 1;
    }
    Out.append(bytes);
    Octets += bytes.size();
  }
  void End() { Out += "\r\n"; }

 private:
  std::string& Out;
  std::size_t Octets = 0;
};

}  // namespace

void AppendVCardTextLine(std::string& out, std::string_view name, std::string_view utf8) {
  TFoldedLine line(out);
  for (char c : name) line.Unit(std::string_view(&c, 1));
  line.Unit(":");
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    bool valid;
    const char32_t cp = text::DecodeUtf8At(utf8, i, valid);
    switch (cp) {
      case '\\':
        line.Unit("\\\\");
        continue;
      case ',':
        line.Unit("\\,");
        continue;
      case ';':
        line.Unit("\\;");
        continue;
      case '\n':
        line.Unit("\\n");
        continue;
      case '\r':
        if (i < utf8.size() && utf8[i] == '\n') ++i;
        line.Unit("\\n");
        continue;
      default:
        break;
    }
    if (!valid) {
      line.Unit("\xEF\xBF\xBD");
    } else if (cp < 0x20 || cp == 0x7F) {
      line.Unit(" ");
    } else {
      line.Unit(utf8.substr(start, i - start));
    }
  }
  line.End();
}

void AppendVCard(std::string& out, std::string_view name, std::string_view number) {
  out += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
  AppendVCardTextLine(out, "FN", name);
  AppendVCardTextLine(out, "TEL", number);
  out += "END:VCARD\r\n";
}

}  // namespace kalmir
