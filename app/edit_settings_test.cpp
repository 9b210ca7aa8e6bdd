// The settings command in the running program: what reaches Settings, the settings file and
// the serial port for each way of ending the dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include "app/testing_app.h"
#include "models/calllog/call_record.h"
#include "tools/setup/setup_writer.h"
#include "tv/base/cp866.h"
#include "tv/help/help_file.h"
#include "vocabulary/commands.h"

namespace kalmir {
namespace {

using namespace tv::literals;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::WriteFileBytes;

// A record the dialog never produces: a port of no button, bits above bit 1 in both bit
// sets, a 79-character name, marked bytes where the dialog does not reach.
std::string OddRecordBytes() {
  std::string rec(88, '\0');
  const unsigned char head[] = {0x07, 0x00, 0x05, 0x80, 0xFE, 0x7F};
  std::memcpy(rec.data(), head, sizeof head);
  rec[6] = 79;
  for (int i = 0; i < 79; ++i) rec[7 + i] = static_cast<char>('a' + i % 26);
  rec[85] = static_cast<char>(0xAB);
  rec[86] = static_cast<char>(0xEF);
  rec[87] = static_cast<char>(0xBE);
  return rec;
}

// The defaults as the dialog stores them: the name line gives back its 78 bytes with
// zeros after "KALMIR.BOO"; offset 85 is not the dialog's.
std::string DefaultsOver(const std::string& old) {
  std::string rec(88, '\0');
  const unsigned char head[] = {0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 10};
  std::memcpy(rec.data(), head, sizeof head);
  std::memcpy(rec.data() + 7, "KALMIR.BOO", 10);
  rec[85] = old[85];
  return rec;
}

class EditSettingsTest : public testing::TAppTest {
 protected:
  // The odd record as the settings file, and the phone book under its name.
  std::string WriteOddSettings(int records = 1) {
    // The port of no button is told at start-up; Enter closes that box.
    StartSteps = {ClosePortBox()};
    const std::string rec = OddRecordBytes();
    std::string file;
    for (int i = 0; i < records; ++i) file += rec;
    WriteFileBytes("kalmir.cfg", file);
    WriteFileBytes(rec.substr(7, 79), FreshBookBytes());
    return rec;
  }
  // Opens the settings dialog in the running program, runs the steps inside it and quits.
  void EditWith(std::vector<std::function<void()>> steps) {
    Screen->InjectCommand(cmSettings);
    steps.push_back([this] { Screen->InjectKey(tv::kbAltX); });
    EXPECT_EQ(RunSteps(steps), steps.size()) << Screen->Dump();
  }
  // The step after OK with the port of no button: the same box as at start-up, closed.
  std::function<void()> ClosePortBox() {
    return [this] {
      EXPECT_NE(Screen->Dump().find("порт номер 7"), std::string::npos) << Screen->Dump();
      Screen->InjectKey(tv::kbEnter);
    };
  }
  int TimesAnyPortProgrammed() const {
    int n = 0;
    for (uint16_t base : {0x3F8, 0x2F8, 0x3E8, 0x2E8}) n += Ports.Programmed(base);
    return n;
  }
};

// The dialog is centred on the desktop: its top-left corner is screen (13, 4).
struct CancelCase {
  const char* Name;
  std::function<void(tv::TMemoryScreen&)> Inject;
};

class EditSettingsCancel : public EditSettingsTest,
                           public ::testing::WithParamInterface<CancelCase> {};

TEST_P(EditSettingsCancel, StoresNothingAndLeavesThePortAlone) {
  const std::string before = WriteOddSettings();
  Start();
  const TSettingsRec read = Settings;
  EditWith({[&] {
    Screen->InjectClick(18, 11);  // COM4: a change that must not stick
    GetParam().Inject(*Screen);
  }});
  EXPECT_EQ(std::memcmp(&Settings, &read, sizeof read), 0);
  EXPECT_EQ(ReadFileBytes("kalmir.cfg"), before);
  EXPECT_EQ(TimesAnyPortProgrammed(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EditSettingsCancel,
    ::testing::Values(CancelCase{"CancelButton", [](auto& s) { s.InjectClick(32, 18); }},
                      CancelCase{"Esc", [](auto& s) { s.InjectKey(tv::kbEsc); }},
                      CancelCase{"CloseIcon", [](auto& s) { s.InjectClick(16, 4); }},
                      CancelCase{"RightPressOnTheNameLine",
                                 [](auto& s) { s.InjectClick(25, 16, tv::mbRightButton); }},
                      CancelCase{"RightPressOutside",
                                 [](auto& s) { s.InjectClick(75, 22, tv::mbRightButton); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EditSettingsTest, DefaultThenCancelKeepsTheDefaultsInMemoryOnly) {
  const std::string before = WriteOddSettings();
  Start();
  EditWith({[&] {
    Screen->InjectKey(tv::kbAltD);
    Screen->InjectKey(tv::kbEsc);
  }});
  EXPECT_EQ(Settings.PortIndex, 1);
  EXPECT_EQ(Settings.RememberFlags, 3);
  EXPECT_EQ(Settings.Options, 0);
  EXPECT_EQ(Settings.Reserved, 0);
  EXPECT_EQ(DefaultBookNameOf(Settings), "KALMIR.BOO");
  EXPECT_EQ(ReadFileBytes("kalmir.cfg"), before);
  EXPECT_EQ(TimesAnyPortProgrammed(), 0);
}

TEST_F(EditSettingsTest, DefaultThenOkWritesTheDefaultsAndProgramsCom2) {
  const std::string before = WriteOddSettings(2);  // the second record goes on saving
  Start();
  EditWith({[&] {
    Screen->InjectKey(tv::kbAltD);
    Screen->InjectKey(tv::kbAltO);
  }});
  EXPECT_EQ(ReadFileBytes("kalmir.cfg"), DefaultsOver(before));
  EXPECT_EQ(Ports.Programmed(0x2F8), 1);
  EXPECT_EQ(TimesAnyPortProgrammed(), 1);
}

TEST_F(EditSettingsTest, OkProgramsThePortAgainAlsoWhenNothingChanged) {
  Start();
  const std::string before = ReadFileBytes("kalmir.cfg");
  EditWith({[&] { Screen->InjectKey(tv::kbAltO); }});
  EXPECT_EQ(Ports.Programmed(0x2F8), 1);
  EXPECT_EQ(ReadFileBytes("kalmir.cfg"), before);
}

TEST_F(EditSettingsTest, OkGivesBackWhatTheDialogCannotShow) {
  const std::string before = WriteOddSettings();
  Start();
  std::string ports;
  EditWith({[&] {
              for (int y = 7; y <= 10; ++y) ports += Screen->Text(15, y, 12);
              Screen->InjectKey(tv::kbAltO);
            },
            ClosePortBox()});
  EXPECT_EQ(ports.find("•"), std::string::npos) << ports;  // port 7 has no button
  // The line showed only 78 of the name's 79 characters; left as it was, the name stays whole.
  EXPECT_EQ(ReadFileBytes("kalmir.cfg"), before);
  // No COM port is behind index 7: nothing is programmed.
  EXPECT_EQ(TimesAnyPortProgrammed(), 0);
}

TEST_F(EditSettingsTest, ATypedNameIsCutTo78CharactersAndOffset85KeepsItsByte) {
  const std::string before = WriteOddSettings();
  Start();
  const std::string typed(80, 'n');
  WriteFileBytes(typed.substr(0, 78), FreshBookBytes());
  EditWith({[&] {
              for (int i = 0; i < 4; ++i) Screen->InjectKey(tv::kbTab);  // the name, selected whole
              Screen->InjectText(typed);
              Screen->InjectKey(tv::kbEnter);
            },
            ClosePortBox()});
  std::string expected = before;
  expected[6] = 78;
  expected.replace(7, 78, typed.substr(0, 78));
  EXPECT_EQ(ReadFileBytes("kalmir.cfg"), expected);
}

// The option bits are read when they are used: the comment prompt from the next transfer
// on, auto-update only at the next start.
TEST_F(EditSettingsTest, OptionsSetInTheDialogApplyFromTheirNextUse) {
  std::string log = FreshCallLogBytes();
  const TCallRecord call = MakeCallRecord("5000001", "1", "05. 3", " 9:05");
  log.append(reinterpret_cast<const char*>(&call), sizeof call);
  WriteFileBytes("KALMIR.OPS", log);
  Start();
  std::string afterOk;
  std::string onTransfer;
  Screen->InjectCommand(cmSettings);
  const std::vector<std::function<void()>> steps = {
      [&] {
        Screen->InjectClick(32, 11);  // "Автообновление"
        Screen->InjectClick(32, 12);  // "Запрос примечания"
        Screen->InjectKey(tv::kbEnter);
      },
      [&] {
        afterOk = Screen->Dump();
        Screen->InjectClick(10, 4);  // mark the call
        Screen->InjectKey(tv::kbAltS);
      },
      [&] {
        onTransfer = Screen->Dump();
        Screen->InjectKey(tv::kbEsc);  // no comment: the number goes in bare
        Screen->InjectKey(tv::kbAltX);
      },
      [&] { Screen->InjectKey(tv::kbAltN); }};  // the phone book changed: do not save
  EXPECT_EQ(RunSteps(steps), steps.size()) << Screen->Dump();
  EXPECT_EQ(Settings.Options, kOptionAutoUpdate | kOptionAskComment);
  // No fetch: without a unit it would stand in its message box.
  EXPECT_EQ(afterOk.find("Ошибка связи с АОНом"), std::string::npos) << afterOk;
  EXPECT_EQ(afterOk.find("Установки"), std::string::npos) << afterOk;
  EXPECT_NE(onTransfer.find("Ввод комментария"), std::string::npos) << onTransfer;
}

// A phone book name that names no file: OK asks first; No goes back to the dialog as the
// user left it, Yes makes an empty phone book of that name and saves the settings.
TEST_F(EditSettingsTest, ANameOfNoFileAsksToMakeAnEmptyPhoneBook) {
  Start();
  const std::string before = ReadFileBytes("kalmir.cfg");
  std::string asked, back, askedAgain;
  bool madeOnNo = true;
  EditWith({[&] {
              for (int i = 0; i < 4; ++i) Screen->InjectKey(tv::kbTab);
              Screen->InjectText("NEW.BOO");
              Screen->InjectKey(tv::kbAltO);
            },
            [&] {
              asked = Screen->Dump();
              Screen->InjectKey(tv::kbAltN);
            },
            [&] {
              back = Screen->Dump();
              madeOnNo = platform::fixtures::FileExists("NEW.BOO");
              Screen->InjectKey(tv::kbAltO);
            },
            [&] {
              askedAgain = Screen->Dump();
              Screen->InjectKey(tv::kbAltY);
            }});
  EXPECT_NE(asked.find("Файла записной книжки NEW.BOO нет."), std::string::npos) << asked;
  EXPECT_NE(back.find("Установки"), std::string::npos) << back;
  EXPECT_NE(back.find("NEW.BOO"), std::string::npos) << back;
  EXPECT_FALSE(madeOnNo);
  EXPECT_NE(askedAgain.find("Файла записной книжки NEW.BOO нет."), std::string::npos);
  EXPECT_EQ(ReadFileBytes("NEW.BOO"), FreshBookBytes());
  EXPECT_EQ(DefaultBookNameOf(Settings), "NEW.BOO");
  EXPECT_NE(ReadFileBytes("kalmir.cfg"), before);
  EXPECT_EQ(ReadFileBytes("kalmir.cfg").substr(6, 8), std::string("\x07NEW.BOO"));
}

// Settings that cannot be written: the box says so, and the program goes on with the new
// settings in memory and the old file as it was.
TEST_F(EditSettingsTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheProgramGoesOn) {
  WriteOddSettings();
  Start();
  // Whoever runs the test, even root, cannot write a file over a folder.
  ASSERT_EQ(unlink("kalmir.cfg"), 0);
  ASSERT_EQ(mkdir("kalmir.cfg", 0755), 0);
  std::string box, after;
  Screen->InjectCommand(cmSettings);
  const std::vector<std::function<void()>> steps = {[&] {
                                                      Screen->InjectKey(tv::kbAltD);
                                                      Screen->InjectKey(tv::kbAltO);
                                                    },
                                                    [&] {
                                                      box = Screen->Dump();
                                                      Screen->InjectKey(tv::kbEnter);
                                                    },
                                                    [&] {
                                                      after = Screen->Dump();
                                                      Screen->InjectKey(tv::kbAltX);
                                                    }};
  EXPECT_EQ(RunSteps(steps), steps.size()) << Screen->Dump();
  EXPECT_NE(box.find("Не могу открыть файл kalmir.cfg"), std::string::npos) << box;
  EXPECT_NE(after.find("Приходящие звонки"), std::string::npos) << after;
  EXPECT_EQ(after.find("kalmir.cfg"), std::string::npos) << after;
  EXPECT_EQ(Settings.PortIndex, 1);
  EXPECT_EQ(Ports.Programmed(0x2F8), 1);
}

TEST_F(EditSettingsTest, HelpShowsTheSettingsTopicAndTheDialogStaysOpen) {
  std::map<uint16_t, tv::THelpTopic> topics;
  topics[hcSettingsDialog].AddParagraph(std::string("Тема диалога установок."_cp), true);
  topics[hcCallLogView].AddParagraph(std::string("Тема списка звонков."_cp), true);
  WriteFileBytes("KALMIR.HLP", tv::BuildHelpFile(topics));
  Start();
  std::string withHelp;
  std::string afterHelp;
  EditWith({[&] { Screen->InjectClick(52, 18); },  // "Help"
            [&] {
              withHelp = Screen->Dump();
              Screen->InjectKey(tv::kbEsc);
            },
            [&] {
              afterHelp = Screen->Dump();
              Screen->InjectKey(tv::kbEsc);
            }});
  EXPECT_NE(withHelp.find("Тема диалога установок."), std::string::npos) << withHelp;
  EXPECT_EQ(afterHelp.find("Тема диалога установок."), std::string::npos) << afterHelp;
  EXPECT_NE(afterHelp.find("Установки"), std::string::npos) << afterHelp;
}

TEST_F(EditSettingsTest, F1InTheDialogShowsTheSettingsTopic) {
  std::map<uint16_t, tv::THelpTopic> topics;
  topics[hcSettingsDialog].AddParagraph(std::string("Тема диалога установок."_cp), true);
  WriteFileBytes("KALMIR.HLP", tv::BuildHelpFile(topics));
  Start();
  std::string withHelp;
  EditWith({[&] {
              Screen->InjectKey(tv::kbTab);  // any control: none has a context of its own
              Screen->InjectKey(tv::kbTab);
              Screen->InjectKey(tv::kbF1);
            },
            [&] {
              withHelp = Screen->Dump();
              Screen->InjectKey(tv::kbEsc);
            },
            [&] { Screen->InjectKey(tv::kbEsc); }});
  EXPECT_NE(withHelp.find("Тема диалога установок."), std::string::npos) << withHelp;
}

}  // namespace
}  // namespace kalmir
