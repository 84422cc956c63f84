/*
 * Tests how the settings controls of the manager window load from and save to the options file,
 * using the ManagerTest fixture. Each test writes options text, then opens or shows the window. It
 * drives widgets by object name, clicks BitBtn14 (captioned Save Settings) and reads the saved
 * keys back. The cases cover the hour list, the seven day boxes, free text typed into the combo
 * boxes, the read-only upload date, and the links built from the address, port and user boxes.
 */
#include <gmock/gmock.h>

#include <QComboBox>
#include <QRadioButton>

#include "tests/manager/manager_fixture.h"

namespace shelvex::manager {
namespace {

using Settings = ManagerTest;

// Minutes and seconds are ignored when picking the hour item, so "1:59:59 PM" shows "1 PM". An
// empty stored time selects 12 AM.
TEST_F(Settings, TheStoredHourSelectsItsItem) {
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {{"12:00:00 AM", "12 AM"}, {"12:00:00 PM", "12 PM"}, {"1:00:00 AM", "1 AM"},
               {"1:59:59 PM", "1 PM"},   {"11:30:00 PM", "11 PM"}, {"", "12 AM"}};
  for (const auto& [stored, shown] : cases) {
    SCOPED_TRACE(stored);
    // A new window per case, so each stored time is read as the window opens rather than carried
    // over from the last case.
    form_.reset();
    WriteOptions(std::string("time=") + stored + "\r\n");
    ASSERT_TRUE(Open());
    EXPECT_EQ(Find<QComboBox>("ComboBox1")->currentText(), shown);
  }
}

TEST_F(Settings, TheChosenHourIsSavedOnTheHour) {
  const struct {
    int item;  // -1: text typed instead of a choice
    const char* saved;
  } cases[] = {{23, "12:00:00 AM"},
               {12, "1:00:00 PM"},
               {11, "12:00:00 PM"},
               {0, "1:00:00 AM"},
               {-1, "12:00:00 AM"}};
  Show();
  QComboBox* hours = Find<QComboBox>("ComboBox1");
  // Items run from 1 AM at index 0 to 12 AM at index 23, so the saved hour is the index plus one,
  // with 24 wrapping to midnight. For example, index 11 saves 12:00:00 PM and index 12 saves
  // 1:00:00 PM.
  ASSERT_EQ(hours->count(), 24);
  EXPECT_EQ(hours->itemText(0), "1 AM");
  EXPECT_EQ(hours->itemText(11), "12 PM");
  EXPECT_EQ(hours->itemText(23), "12 AM");
  for (const auto& [item, saved] : cases) {
    SCOPED_TRACE(item);
    if (item >= 0) {
      hours->setCurrentIndex(item);
    } else {
      // Text that matches no item, such as "noon", saves midnight.
      hours->lineEdit()->selectAll();
      QTest::keyClicks(hours->lineEdit(), "noon");
    }
    Click("BitBtn14");
    EXPECT_EQ(SavedKey("time"), saved);
  }
}

// The saved days list the checked boxes as numbers counting from 0 for Sunday, joined by commas.
// All seven give "*" and none give an empty value; boxes 2, 4 and 6 save "1,3,5".
TEST_F(Settings, TheDayBoxesAreTheBitsOfTheDaySet) {
  const struct {
    std::vector<int> checked;  // 1 Sunday .. 7 Saturday
    const char* saved;
  } cases[] = {{{1, 2, 3, 4, 5, 6, 7}, "*"}, {{}, ""}, {{2, 4, 6}, "1,3,5"}, {{1, 7}, "0,6"}};
  Show();
  for (const auto& [checked, saved] : cases) {
    SCOPED_TRACE(saved);
    for (int box = 1; box <= 7; ++box) {
      const std::string name = "CheckBox" + std::to_string(box);
      const bool wanted = std::find(checked.begin(), checked.end(), box) != checked.end();
      // Tick toggles, and the boxes keep their state from the previous case, so a box is ticked
      // only when it differs from what this case wants.
      if (Find<QCheckBox>(name.c_str())->isChecked() != wanted) Tick(name.c_str());
    }
    Click("BitBtn14");
    EXPECT_EQ(SavedKey("days"), saved);
  }
}

TEST_F(Settings, TheStoredDaysCheckTheirBoxes) {
  // Reading works the other way round: "0,6" checks the first and seventh boxes.
  WriteOptions("days=0,6\r\n");
  ASSERT_TRUE(Open());
  std::vector<bool> checked;
  for (int box = 1; box <= 7; ++box) {
    checked.push_back(Find<QCheckBox>(("CheckBox" + std::to_string(box)).c_str())->isChecked());
  }
  EXPECT_THAT(checked, testing::ElementsAre(true, false, false, false, false, false, true));
  EXPECT_EQ(Find<QCheckBox>("CheckBox1")->text(), "Sunday");
  EXPECT_EQ(Find<QCheckBox>("CheckBox7")->text(), "Saturday");
}

// Every box is stored as typed, with no check: ports such as "80x" and "31x8" are kept, and no
// message is shown.
TEST_F(Settings, SaveSettingsCopiesEveryControlUnchecked) {
  WriteOptions("link_field=STORE\r\n");
  Show();
  Type("Edit1", "lib.example.org");
  Type("Edit2", "80x");
  Type("Edit3", "my lib");
  Type("Edit4", "/srv/catalogue");
  Type("Edit7", QString::fromUtf8("Welcome to Élan"));
  Type("Edit8", "footer");
  Type("Edit14", "");
  Type("Edit10", "proxy.lan");
  Type("Edit11", "31x8");
  Type("Edit12", "proxy-user");
  Type("Edit13", "proxy-pw");
  // CheckBox13 starts unchecked and the others start checked, so after these ticks CheckBox13 is
  // on and the other three are off.
  for (const char* name : {"CheckBox13", "CheckBox8", "CheckBox10", "CheckBox12"}) Tick(name);
  Tick("RadioGroup1Item1");
  Find<QComboBox>("ComboBox2")->setCurrentIndex(2);
  Click("BitBtn14");
  EXPECT_THAT(prompter_.messages, testing::IsEmpty());

  const auto saved = SavedOptions();
  EXPECT_EQ(saved->IPAdd, "lib.example.org");
  EXPECT_EQ(saved->Port, "80x");
  EXPECT_EQ(saved->User, "my lib");
  // A trailing slash is added to the data folder on saving.
  EXPECT_EQ(saved->DataFolder, "/srv/catalogue/");
  EXPECT_EQ(saved->Header, "Welcome to \xC3\x89lan");
  // The options object holds UTF-8 while the file holds single-byte text, so the same header reads
  // differently in these two checks.
  EXPECT_EQ(SavedKey("header"), "Welcome to \xC9lan") << "written in the ANSI code page";
  EXPECT_EQ(saved->Footer, "footer");
  EXPECT_EQ(saved->LinkField, "") << "the link field was cleared";
  EXPECT_TRUE(saved->UseProxy);
  EXPECT_EQ(saved->ProxyAddr, "proxy.lan");
  EXPECT_EQ(saved->ProxyPort, "31x8");
  EXPECT_EQ(saved->ProxyUserName, "proxy-user");
  EXPECT_EQ(saved->ProxyPwd, "proxy-pw");
  EXPECT_FALSE(saved->AllowPatronInfo);
  EXPECT_TRUE(saved->AcceptReservations);
  EXPECT_FALSE(saved->GridImg);
  EXPECT_TRUE(saved->SelectedImg);
  EXPECT_FALSE(saved->LargeImg);
  // The second radio item saves layout 1, and index 2 of the font list saves grid_font 2.
  EXPECT_EQ(saved->Layout, 1);
  EXPECT_EQ(saved->GridFont, 2);
}

TEST_F(Settings, TypedGridFontAndAMissingLayoutAreSavedAsNoSelection) {
  // Layout 5 matches no radio item, so both items are left unchecked.
  WriteOptions("layout=5\r\ngrid_font=0x2\r\n");
  Show();
  QComboBox* fonts = Find<QComboBox>("ComboBox2");
  EXPECT_EQ(fonts->currentText(), "Large") << "0x2 is read as 2";
  EXPECT_FALSE(Find<QRadioButton>("RadioGroup1Item0")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>("RadioGroup1Item1")->isChecked());
  fonts->lineEdit()->selectAll();
  QTest::keyClicks(fonts->lineEdit(), "Huge");
  Click("BitBtn14");
  // Text typed into the font box and a layout with no item checked are both saved as -1.
  EXPECT_EQ(SavedKey("grid_font"), "-1");
  EXPECT_EQ(SavedKey("layout"), "-1");
}

TEST_F(Settings, TheLastUploadDateIsShownAsLoaded) {
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {{"", "12/30/1899"}, {"3/14/2024", "3/14/2024"}, {"garbage", "12/30/1899"}};
  for (const auto& [stored, shown] : cases) {
    SCOPED_TRACE(stored);
    form_.reset();
    WriteOptions(std::string("last_date=") + stored + "\r\n");
    ASSERT_TRUE(Open());
    EXPECT_EQ(Edit("Edit6")->text(), shown);
    EXPECT_TRUE(Edit("Edit6")->isReadOnly());
  }
  // The file still holds "garbage" from the last case after saving.
  Click("BitBtn14");
  EXPECT_EQ(SavedKey("last_date"), "garbage") << "the manager leaves the service's key alone";
}

TEST_F(Settings, TheLibraryLinkFollowsTheBoxesButTheWebLinksUseTheOptions) {
  WriteOptions("ipadd=first.example\r\nport=733\r\nuser=lib1\r\n");
  Show();
  Click("Button10");  // the account is locked at start
  Type("Edit1", "second.example");
  Type("Edit2", "8080");
  // The library link follows the address and port boxes as they are typed, before anything is
  // saved.
  EXPECT_EQ(Edit("Edit15")->text(), "http://second.example:8080/?user=lib1");
  // Web Library opens the link built from the options as last saved: first the stored ones, then,
  // after Save Settings, the typed ones.
  Click("BitBtn9");
  Click("BitBtn14");
  Click("BitBtn9");
  Type("Edit1", "");
  Click("BitBtn14");
  // With the address box saved empty, the demo link uses the default server address together with
  // the saved port 8080 and the user Oakhill.
  Click("BitBtn6");
  EXPECT_THAT(prompter_.urls,
              testing::ElementsAre(
                  "http://first.example:733/?user=lib1", "http://second.example:8080/?user=lib1",
                  QString("http://%1:8080/?user=Oakhill").arg(engine::kDefaultServerAddress)));
}

}  // namespace
}  // namespace shelvex::manager
