#include "formats/vcard_reader.h"

#include <gtest/gtest.h>

#include "formats/vcard_writer.h"

namespace kalmir {
namespace {

struct TReadCard {
  std::string Name;
  std::vector<std::string> Numbers;
  friend bool operator==(const TReadCard&, const TReadCard&) = default;
};

std::ostream& operator<<(std::ostream& os, const TReadCard& c) {
  os << "{" << c.Name << ":";
  for (const auto& n : c.Numbers) os << " " << n;
  return os << "}";
}

std::vector<TReadCard> ReadAll(std::string_view text, text::TFormatError* error = nullptr) {
  TVCardReader reader(text);
  std::vector<TReadCard> cards;
  TVCard card;
  for (;;) {
    const TVCardStep step = reader.Next(card);
    if (step == TVCardStep::End) break;
    if (step == TVCardStep::Error) {
      if (error) *error = reader.Error();
      break;
    }
    TReadCard c{card.Name, {}};
    for (const auto& p : card.Phones) c.Numbers.push_back(p.Number);
    cards.push_back(c);
  }
  return cards;
}

TEST(VCardReaderTest, ReadsTheCardsPhonesAndAddressBooksWrite) {
  struct Case {
    const char* What;
    std::string_view Text;
    std::vector<TReadCard> Cards;
  } cases[] = {
      {"4.0 with uri values",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Иван Петров\r\n"
       "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+7-495-123-45-67;ext=12\r\n"
       "TEL;VALUE=uri:tel:1234567\r\nEND:VCARD\r\n",
       {{"Иван Петров", {"+7-495-123-45-67", "1234567"}}}},
      {"3.0 with types, LF only, lower case",
       "begin:vcard\nversion:3.0\nfn:Anna\ntel;type=CELL:+7 (916) 000-00-00\n"
       "TEL;TYPE=HOME,VOICE:123 45 67\nend:vcard\n",
       {{"Anna", {"+7 (916) 000-00-00", "123 45 67"}}}},
      {"grouped names",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nitem1.TEL:1234567\r\nitem1.X-ABLabel:work\r\n"
       "FN:Work\r\nEND:VCARD\r\n",
       {{"Work", {"1234567"}}}},
      {"folded lines, space and tab",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ива\r\n н\r\n\t Петров\r\nTEL:12\r\n 34567\r\n"
       "END:VCARD\r\n",
       {{"Иван Петров", {"1234567"}}}},
      {"escapes",
       "BEGIN:VCARD\r\nFN:Petrov\\, Ivan\\; Jr.\\nline\\\\x\\q\r\nTEL:1\r\nEND:VCARD\r\n",
       {{"Petrov, Ivan; Jr.\nline\\x\\q", {"1"}}}},
      {"N when no FN",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Петров;Иван;Сергеевич;Dr.;\r\nTEL:1\r\nEND:VCARD\r\n",
       {{"Dr. Иван Сергеевич Петров", {"1"}}}},
      {"N with lists and escapes",
       "BEGIN:VCARD\r\nN:Smith\\, Jr;John,Paul;;;\r\nTEL:1\r\nEND:VCARD\r\n",
       {{"John Paul Smith, Jr", {"1"}}}},
      {"ORG when no name",
       "BEGIN:VCARD\r\nORG:Acme\\, Inc;Sales\r\nTEL:1\r\nEND:VCARD\r\n",
       {{"Acme, Inc", {"1"}}}},
      {"FN over N, the first FN wins",
       "BEGIN:VCARD\r\nN:B;A\r\nFN:First\r\nFN:Second\r\nTEL:1\r\nEND:VCARD\r\n",
       {{"First", {"1"}}}},
      {"no phone, no name", "BEGIN:VCARD\r\nVERSION:4.0\r\nEND:VCARD\r\n", {{"", {}}}},
      {"two cards, blank lines between",
       "\r\nBEGIN:VCARD\r\nFN:A\r\nTEL:1\r\nEND:VCARD\r\n\r\n\r\nBEGIN:VCARD\r\nFN:B\r\n"
       "TEL:2\r\nEND:VCARD",
       {{"A", {"1"}}, {"B", {"2"}}}},
      {"2.1 quoted-printable UTF-8 with soft breaks",
       "BEGIN:VCARD\r\nVERSION:2.1\r\n"
       "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=98=D0=B2=D0=B0=D0=BD=20=\r\n"
       "=D0=9F=D0=B5=D1=82=D1=80=D0=BE=D0=B2\r\nTEL;CELL;PREF:+79160000000\r\nEND:VCARD\r\n",
       {{"Иван Петров", {"+79160000000"}}}},
      {"2.1 bare quoted-printable parameter, windows-1251",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=windows-1251;QUOTED-PRINTABLE:=CF=E5=F2=F0=EE=E2;"
       "=C8=E2=E0=ED\r\nTEL;HOME:1234567\r\nEND:VCARD\r\n",
       {{"Иван Петров", {"1234567"}}}},
      {"2.1 base64 photo with unindented data",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Photo\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQ\r\n"
       "SkZJRgABAQ\r\nAAAQABAAD\r\n\r\nTEL:1\r\nEND:VCARD\r\n",
       {{"Photo", {"1"}}}},
      {"a nested AGENT card is skipped",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Boss\r\nAGENT:\r\nBEGIN:VCARD\r\nFN:Agent\r\nTEL:9\r\n"
       "END:VCARD\r\nTEL:1\r\nEND:VCARD\r\n",
       {{"Boss", {"1"}}}},
      {"quoted parameter values with ':' and ';'",
       "BEGIN:VCARD\r\nFN;X-P=\"a:b;c\":Q\r\nTEL;X-Q=\"x:y\";;TYPE=cell:5\r\nEND:VCARD\r\n",
       {{"Q", {"5"}}}},
  };
  for (const auto& c : cases) {
    text::TFormatError error;
    EXPECT_EQ(ReadAll(c.Text, &error), c.Cards) << c.What;
    EXPECT_EQ(error.Message, "") << c.What;
  }
}

TEST(VCardReaderTest, PhonesKnowTheirLines) {
  TVCardReader reader("BEGIN:VCARD\r\nFN:A\r\n B\r\nTEL:1\r\nTEL:\r\n 2\r\nEND:VCARD\r\n");
  TVCard card;
  ASSERT_EQ(reader.Next(card), TVCardStep::Card);
  EXPECT_EQ(card.Line, 1);
  ASSERT_EQ(card.Phones.size(), 2u);
  EXPECT_EQ(card.Phones[0].Line, 4);
  EXPECT_EQ(card.Phones[1].Line, 5);
  EXPECT_EQ(card.Phones[1].Number, "2");
  EXPECT_EQ(reader.Next(card), TVCardStep::End);
}

TEST(VCardReaderTest, BrokenFilesAreReportedWithTheirLine) {
  struct Case {
    std::string_view Text;
    int Line;
    std::string_view Words;
  } cases[] = {
      {"hello\r\n", 1, "outside a card"},
      {"BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\nTEL:1\r\n", 4, "outside a card"},
      {"\r\nBEGIN:VCARD\r\nFN:A\r\nTEL:1\r\n", 2, "no END:VCARD"},
      {"BEGIN:VCARD\r\nFN A\r\nEND:VCARD\r\n", 2, "not a vCard content line"},
      {"BEGIN:VCARD\r\nFN\r\nEND:VCARD\r\n", 2, "without ':'"},
      {"BEGIN:VCARD\r\nFN;X=\"a:b\r\nEND:VCARD\r\n", 2, "not closed"},
      {"BEGIN:VCARD\r\nFN;X/Y:a\r\nEND:VCARD\r\n", 2, "malformed parameter"},
      {"BEGIN:VCARD\r\nFN;ENCODING=QUOTED-PRINTABLE:=FF=FE\r\nEND:VCARD\r\n", 2, "not UTF-8"},
      {"BEGIN:VCARD\r\nFN;CHARSET=no-such-set;ENCODING=QUOTED-PRINTABLE:=41\r\nEND:VCARD\r\n", 2,
       "not known"},
  };
  for (const auto& c : cases) {
    text::TFormatError error;
    ReadAll(c.Text, &error);
    EXPECT_EQ(error.Line, c.Line) << c.Text;
    EXPECT_NE(error.Message.find(c.Words), std::string::npos) << error.Message << " for " << c.Text;
  }
}

TEST(VCardReaderTest, ACardOfEndlessNumbersIsRefused) {
  std::string text = "BEGIN:VCARD\r\n";
  for (std::size_t k = 0; k <= kMaxVCardPhones; ++k) text += "TEL:1\r\n";
  text += "END:VCARD\r\n";
  text::TFormatError error;
  ReadAll(text, &error);
  EXPECT_NE(error.Message.find("numbers in one card"), std::string::npos);
}

TEST(VCardReaderTest, WhatTheWriterWritesReadsBackTheSame) {
  const std::vector<TReadCard> cards = {
      {"Иван Петров", {"1234567"}},
      {"Petrov, Ivan; \\Jr\\", {"12-4--7"}},
      {"two\nlines", {"1"}},
      {std::string(100, 'x') + "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ", {"7654321"}},
      {"", {"2"}},
  };
  std::string text;
  for (const auto& c : cards) AppendVCard(text, c.Name, c.Numbers[0]);
  text::TFormatError error;
  EXPECT_EQ(ReadAll(text, &error), cards);
  EXPECT_EQ(error.Message, "");
}

}  // namespace
}  // namespace kalmir
