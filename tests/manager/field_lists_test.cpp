/*
 * Tests the four pairs of field lists on the main window. Each pair has an available list, filled
 * from the library table's field names file, and a chosen list loaded from one of four text files.
 * Add moves the selected field across and Remove drops the selected entry, and every pair except
 * the keyword one also has Add All. WithFields writes a sample library and then replaces its
 * book.lab. Entries reads a list back. BitBtn14 saves the chosen lists to columns.txt,
 * details.txt, det_pg.txt and keyflds.txt.
 */
#include <gmock/gmock.h>

#include <QListWidget>

#include "manager/field_list_pair.h"
#include "tests/manager/manager_fixture.h"
#include "tests/support/sample_library.h"

namespace shelvex::manager {
namespace {

// Collects the item texts in row order, so a whole list can be compared at once.
std::vector<QString> Entries(const QListWidget* list) {
  std::vector<QString> entries;
  for (int i = 0; i < list->count(); ++i) entries.push_back(list->item(i)->text());
  return entries;
}

// A program folder whose library table's field names file holds `fields`.
class FieldLists : public ManagerTest {
 protected:
  void WithFields(const std::string& lab_bytes) {
    // The sample library is written first, so the book.lab below replaces its field names file.
    shelvex::test_support::WriteSampleLibrary(home_ / "data");
    test_support::WriteAll(home_ / "data" / "book.lab", lab_bytes);
  }
  QListWidget* List(const char* name) const { return Find<QListWidget>(name); }
};

TEST_F(FieldLists, AddAppendsTheSelectedFieldAndMovesTheSelectionDown) {
  WithFields("TITLE\r\nAUTHOR\r\nYEAR\r\n");
  Show();
  Click("Button1");
  Click("Button1");
  EXPECT_THAT(Entries(List("ListBox2")), testing::ElementsAre("TITLE", "AUTHOR"));
  // Two adds have moved the available selection from row 0 to row 2.
  EXPECT_EQ(SelectedRow(List("ListBox1")), 2);
  Click("Button1");
  EXPECT_EQ(SelectedRow(List("ListBox1")), 2) << "the selection stays on the last entry";
  Click("Button1");
  // At the last row, Add keeps the selection in place, so this fourth click offers YEAR again and
  // is refused as a duplicate.
  EXPECT_THAT(Entries(List("ListBox2")), testing::ElementsAre("TITLE", "AUTHOR", "YEAR"))
      << "adding the last entry again changes nothing";
}

TEST_F(FieldLists, EveryPairAddsAndRemovesItsOwnLists) {
  WithFields("TITLE\r\nAUTHOR\r\n");
  Show();
  const struct {
    const char* add;
    const char* remove;
    const char* available;
    const char* chosen;
  } pairs[] = {{"Button1", "Button2", "ListBox1", "ListBox2"},
               {"Button5", "Button6", "ListBox3", "ListBox4"},
               {"Button11", "Button12", "ListBox5", "ListBox6"},
               {"Button15", "Button16", "ListBox7", "ListBox8"}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.add);
    Click(pair.add);
    EXPECT_THAT(Entries(List(pair.chosen)), testing::ElementsAre("TITLE"));
    SelectRow(List(pair.chosen), 0);
    Click(pair.remove);
    EXPECT_THAT(Entries(List(pair.chosen)), testing::IsEmpty());
    // Each available list stands at row 1 after its own single add, which shows that the earlier
    // pairs' clicks did not move it.
    EXPECT_EQ(SelectedRow(List(pair.available)), 1) << "the other lists are untouched";
  }
  EXPECT_EQ(form_->findChild<QPushButton*>("Button17"), nullptr)
      << "the keyword pair has no Add All";
}

TEST_F(FieldLists, AFieldAlreadyChosenInAnotherCaseIsNotAddedAgain) {
  WithFields("Title\r\nAuthor\r\n");
  test_support::WriteAll(home_ / "columns.txt", "TITLE\r\n");
  Show();
  Click("Button1");
  // The duplicate check ignores case, so Title is not added beside TITLE. The selection stays at
  // row 0 because no add took place.
  EXPECT_THAT(Entries(List("ListBox2")), testing::ElementsAre("TITLE"));
  EXPECT_EQ(SelectedRow(List("ListBox1")), 0) << "nothing changed";
}

TEST_F(FieldLists, RemoveSelectsTheEntryThatTakesThePlace) {
  test_support::WriteAll(home_ / "details.txt", "A\r\nB\r\nC\r\n");
  Show();
  QListWidget* chosen = List("ListBox4");
  SelectRow(chosen, 1);
  Click("Button6");
  EXPECT_THAT(Entries(chosen), testing::ElementsAre("A", "C"));
  EXPECT_EQ(SelectedRow(chosen), 1);
  Click("Button6");
  EXPECT_THAT(Entries(chosen), testing::ElementsAre("A"));
  EXPECT_EQ(SelectedRow(chosen), 0) << "the new last entry";
  Click("Button6");
  EXPECT_THAT(Entries(chosen), testing::IsEmpty());
  EXPECT_EQ(SelectedRow(chosen), -1);
  Click("Button6");  // nothing selected: nothing happens
  EXPECT_THAT(prompter_.messages, testing::IsEmpty());
}

TEST_F(FieldLists, WithoutALibraryTableTheChosenListsCanOnlyShrink) {
  test_support::WriteAll(home_ / "columns.txt", "TITLE\r\nAUTHOR\r\n");
  Show();
  // No library was written, so every available list is empty. Add then does nothing, and Add All
  // copies that empty list over the chosen one.
  for (const char* name : {"ListBox1", "ListBox3", "ListBox5", "ListBox7"}) {
    EXPECT_EQ(List(name)->count(), 0) << name;
  }
  Click("Button1");
  Click("Button3");
  EXPECT_THAT(Entries(List("ListBox2")), testing::IsEmpty()) << "Add All copies the empty list";
  test_support::WriteAll(home_ / "columns.txt", "TITLE\r\nAUTHOR\r\n");
  // The window is rebuilt from the rewritten file, to check that Button4 empties a chosen list
  // that was loaded with entries.
  form_.reset();
  Show();
  Click("Button1");
  EXPECT_THAT(Entries(List("ListBox2")), testing::ElementsAre("TITLE", "AUTHOR"));
  Click("Button4");
  EXPECT_THAT(Entries(List("ListBox2")), testing::IsEmpty());
}

TEST_F(FieldLists, TheKeywordListTakesEightFieldsThroughAdd) {
  WithFields("F1\r\nF2\r\nF3\r\nF4\r\nF5\r\nF6\r\nF7\r\nF8\r\nF9\r\n");
  Show();
  // Eight adds fill the keyword list to its limit. The ninth add raises a warning instead of
  // adding a field.
  for (int i = 0; i < 8; ++i) Click("Button15");
  EXPECT_EQ(List("ListBox8")->count(), 8);
  EXPECT_THAT(prompter_.messages, testing::IsEmpty());
  Click("Button15");
  EXPECT_EQ(List("ListBox8")->count(), 8);
  ASSERT_THAT(prompter_.MessageTexts(),
              testing::ElementsAre(
                  "Warning! You have reached the maximum number of Keyword Search Fields."));
  EXPECT_EQ(prompter_.messages[0].kind, MessageKind::kWarning);

  // With nothing selected in the available list, Add does nothing at all, not even warn.
  SelectRow(List("ListBox7"), -1);
  Click("Button15");
  EXPECT_EQ(prompter_.messages.size(), 1u) << "no available selection: no warning";
}

TEST_F(FieldLists, AKeywordFileOfTenLinesIsShownAndWrittenBackWhole) {
  // A file longer than the limit is still loaded and saved whole, because the eight-field limit
  // applies only to Add.
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "K" + std::to_string(i) + "\r\n";
  test_support::WriteAll(home_ / "keyflds.txt", ten);
  Show();
  EXPECT_EQ(List("ListBox8")->count(), 10);
  Click("BitBtn14");
  EXPECT_EQ(test_support::ReadAll(home_ / "keyflds.txt"), ten);
}

TEST_F(FieldLists, AddAllThenSaveWritesTheFieldNamesWithCrLf) {
  // All three names must come through, despite the byte-order mark, the mix of LF and CR, and the
  // missing final line end.
  WithFields("\xEF\xBB\xBFTITLE\nT\xC3\x8DTULO\rAUTHOR");  // UTF-8 with a BOM, mixed line ends
  Show();
  Click("Button3");
  Click("Button13");
  Click("BitBtn14");
  EXPECT_EQ(test_support::ReadAll(home_ / "columns.txt"), "TITLE\r\nT\xCDTULO\r\nAUTHOR\r\n")
      << "the ANSI code page, no byte-order mark";
  // Add All on this pair copies the same available list, so the two files match. details.txt,
  // whose list was left empty, is written as an empty file.
  EXPECT_EQ(test_support::ReadAll(home_ / "det_pg.txt"),
            test_support::ReadAll(home_ / "columns.txt"));
  EXPECT_EQ(test_support::ReadAll(home_ / "details.txt"), "");
}

TEST_F(FieldLists, AListFileThatCannotBeWrittenStopsTheSaveWithAMessage) {
  WithFields("TITLE\r\n");
  test_support::WriteAll(home_ / "det_pg.txt", "OLD\r\n");
  test_support::WriteAll(home_ / "keyflds.txt", "OLD\r\n");
  Show();
  Click("Button3");
  Click("Button7");
  Click("Button13");
  Click("Button15");
  std::filesystem::create_directory(home_ / "details.txt");  // cannot be replaced by a file
  // Saving writes the files in a fixed order and stops at the first failure, with a single error
  // message that names the file.
  Click("BitBtn14");
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].kind, MessageKind::kError);
  EXPECT_TRUE(prompter_.messages[0].text.startsWith("ERROR! "));
  EXPECT_TRUE(prompter_.messages[0].text.contains("details.txt"));
  EXPECT_EQ(test_support::ReadAll(home_ / "columns.txt"), "TITLE\r\n")
      << "written before the failure";
  EXPECT_EQ(test_support::ReadAll(home_ / "det_pg.txt"), "OLD\r\n")
      << "later files keep their contents";
  EXPECT_EQ(test_support::ReadAll(home_ / "keyflds.txt"), "OLD\r\n");
}

}  // namespace
}  // namespace shelvex::manager
