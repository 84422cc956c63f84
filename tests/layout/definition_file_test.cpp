/*
 * Tests reading page definition files through FindFormulaOfSubType, which returns the formula of a
 * field of a given sub-type, and LoadDefinitionPages, which fills a fixed array of
 * kDefinitionPageCount field lists. Files are built with DefinitionWriter, or value by value with
 * ValueWriter, and are then cut short, damaged or replaced with unrelated bytes. Pages are seeded
 * with a marker record first, so each check can tell a page the loader emptied or refilled from
 * one it never reached. The two functions must agree on a file: a page the loader drops also
 * yields no formula.
 */
#include "layout/definition_file.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "layout/value_writer.h"
#include "tests/support/definition_writer.h"
#include "tests/support/temp_folder.h"

namespace shelvex::layout {
namespace {

// Lists with a marker record, to tell a page that was read (emptied or filled) from one that was
// left alone.
DefinitionPages MarkedPages() {
  DefinitionPages pages;
  // Each page gets one record labelled marker, and IsMarked checks both the count of one and the
  // label, so a page refilled with some other single record does not pass as untouched.
  for (TFieldList& page : pages) page.Add(TFieldRecord(1, 0, 0)).FieldLabel = "marker";
  return pages;
}

bool IsMarked(const TFieldList& page) {
  return page.Count() == 1 && page.GetItem(0)->FieldLabel == "marker";
}

TEST(FindFormulaOfSubType, TakesTheLastPageThatHoldsTheField) {
  test_support::TempFolder folder;
  test_support::DefinitionWriter def;
  def.AddField(0, fstSimple, "title.dbf");
  // Pages 2 and 5 both hold a loan field, and page 5 holds two. The expected "b" shows that the
  // later page wins, and that within a page the first match is taken rather than the last.
  def.AddField(2, fstLoan, "a");
  def.AddField(5, fstCombo, "combo.dbf");
  def.AddField(5, fstLoan, "b");
  def.AddField(5, fstLoan, "second on the page");
  // This formula has a control byte between its two parts, and the byte must come back unchanged.
  def.AddField(9, fstMasterDetail,
               "fines.dbf\x03"
               "ID");
  def.Page(5).PageName = "Loans";
  def.Write(folder / "book.def");

  EXPECT_EQ(FindFormulaOfSubType(folder / "book.def", fstLoan), "b");
  EXPECT_EQ(FindFormulaOfSubType(folder / "book.def", fstMasterDetail),
            "fines.dbf\x03"
            "ID");
  // No field has this sub-type, so the result is an empty string rather than an error.
  EXPECT_EQ(FindFormulaOfSubType(folder / "book.def", fstMasterUpdate), "");
}

TEST(FindFormulaOfSubType, GivesTheFormulaAsUtf8WhateverItsStoredForm) {
  // Written as a UTF-8 string by Save, and as an ANSI string by older writers.
  test_support::TempFolder folder;
  test_support::DefinitionWriter def;
  def.AddField(1, fstLoan,
               "mitgl\xC3\xBC"
               "der.dbf");
  def.Write(folder / "utf8.def");
  EXPECT_EQ(FindFormulaOfSubType(folder / "utf8.def", fstLoan),
            "mitgl\xC3\xBC"
            "der.dbf");

  // The second file is assembled by hand so that the formula is stored in the single-byte form
  // named in the comment above, rather than through WriteString. The other values around it mirror
  // one record of a page.
  std::stringbuf sink;
  ValueWriter writer(sink);
  writer.WriteInteger(0);
  writer.WriteListBegin();
  for (int value : {0, 1, int{fstLoan}, 0}) writer.WriteInteger(value);
  writer.WriteString("Borrower");
  writer.WriteInteger(80);
  writer.WriteInteger(2);
  const std::string ansi_formula =
      "mitgl\xFC"
      "der.dbf";
  // These raw bytes go into the same stringbuf as ValueWriter's output, so they land in order
  // between the record's earlier and later values. The length is written as one byte, which holds
  // this 13-byte name.
  sink.sputc(6);
  sink.sputc(static_cast<char>(ansi_formula.size()));
  sink.sputn(ansi_formula.data(), static_cast<std::streamsize>(ansi_formula.size()));
  for (int i = 0; i < 2; ++i) writer.WriteString("");
  for (int i = 0; i < 3; ++i) writer.WriteInteger(0);
  for (int i = 0; i < 3; ++i) writer.WriteString("");
  writer.WriteListEnd();
  test_support::WriteAll(folder / "ansi.def", sink.str());
  // Both stored forms give the same UTF-8 bytes, so callers never see how the formula was stored.
  EXPECT_EQ(FindFormulaOfSubType(folder / "ansi.def", fstLoan),
            "mitgl\xC3\xBC"
            "der.dbf");
}

TEST(LoadDefinitionPages, ReadsEveryPageOfAFileThatSaveWrote) {
  // Unnamed pages end in an empty wide string; each must leave the next page readable.
  test_support::TempFolder folder;
  test_support::DefinitionWriter def;
  // Each page gets one field with its own formula, so a page read at the wrong offset shows up as
  // a wrong formula or page number.
  for (int page = 0; page < kDefinitionPageCount; ++page) {
    def.AddField(page, fstSimple, "f" + std::to_string(page));
  }
  def.Page(7).PageName = "Notes";
  def.Write(folder / "full.def");

  DefinitionPages pages = MarkedPages();
  ASSERT_TRUE(LoadDefinitionPages(folder / "full.def", pages));
  for (int page = 0; page < kDefinitionPageCount; ++page) {
    ASSERT_EQ(pages[page].Count(), 1) << page;
    EXPECT_EQ(pages[page].GetItem(0)->Formula, "f" + std::to_string(page));
    EXPECT_EQ(pages[page].GetItem(0)->PageNo, page);
    // Only page 7 has a name. The other pages check that an empty name is read and passed over
    // without shifting the start of the next page.
    EXPECT_EQ(pages[page].PageName, page == 7 ? "Notes" : "");
  }
}

TEST(LoadDefinitionPages, AShortFileFillsOnlyItsPages) {
  test_support::TempFolder folder;
  test_support::DefinitionWriter def;
  def.AddField(2, fstLoan, "member.dbf");
  def.AddField(5, fstLoan, "beyond the end.dbf");
  // Bytes(3) keeps only the first three pages, so the field on page 5 never reaches the file.
  test_support::WriteAll(folder / "short.def", def.Bytes(3));

  DefinitionPages pages = MarkedPages();
  ASSERT_TRUE(LoadDefinitionPages(folder / "short.def", pages));
  // Page 0 lies inside the file but has no fields, so it is emptied rather than left marked.
  EXPECT_EQ(pages[0].Count(), 0);
  EXPECT_EQ(pages[2].Count(), 1);
  for (int page = 3; page < kDefinitionPageCount; ++page)
    EXPECT_TRUE(IsMarked(pages[page])) << page;
  EXPECT_EQ(FindFormulaOfSubType(folder / "short.def", fstLoan), "member.dbf");
}

TEST(LoadDefinitionPages, AFileCutAnywhereInAPageEmptiesThatPage) {
  test_support::TempFolder folder;
  test_support::DefinitionWriter def;
  for (int page = 0; page < kDefinitionPageCount; ++page)
    def.AddField(page, fstLoan, "p" + std::to_string(page));
  def.Page(4).PageName = "Cut here";
  // before ends where page 4 starts, and whole_page ends where page 4 ends, so the loop below
  // tries every prefix that stops inside page 4.
  const std::string before = def.Bytes(4);
  const std::string whole_page = def.Bytes(5);
  // Cuts after the page's leading integer, up to the last byte of its name.
  for (std::size_t cut = before.size() + 2; cut < whole_page.size(); ++cut) {
    SCOPED_TRACE(cut);
    test_support::WriteAll(folder / "cut.def", whole_page.substr(0, cut));
    DefinitionPages pages = MarkedPages();
    ASSERT_TRUE(LoadDefinitionPages(folder / "cut.def", pages));
    for (int page = 0; page < 4; ++page)
      ASSERT_EQ(pages[page].GetItem(0)->Formula, "p" + std::to_string(page));
    // When the field list is whole, the page keeps its one record but not its name, and its
    // formula p4 is still found. An earlier cut empties page 4, so the last loan found is p3.
    bool name_cut = cut >= whole_page.size() - 10;  // the list is whole, the name missing or cut
    EXPECT_EQ(pages[4].Count(), name_cut ? 1 : 0);
    EXPECT_EQ(pages[4].PageName, "");
    // Pages after the cut are never reached, so they keep their marker.
    for (int page = 5; page < kDefinitionPageCount; ++page) ASSERT_TRUE(IsMarked(pages[page]));
    EXPECT_EQ(FindFormulaOfSubType(folder / "cut.def", fstLoan), name_cut ? "p4" : "p3");
  }
}

TEST(LoadDefinitionPages, ALengthClaimingFourGigabytesEndsThePage) {
  test_support::TempFolder folder;
  test_support::DefinitionWriter def;
  def.AddField(0, fstLoan, "member.dbf");
  // The damaged page 1 is appended to a file that holds only a whole page 0.
  std::string bytes = def.Bytes(1);
  // Page 1: a record whose label claims 0xFFFFFFFF bytes (and, wide, twice that) but holds a few.
  for (const char* label :
       {"\x0C\xFF\xFF\xFF\xFF", "\x12\xFF\xFF\xFF\xFF", "\x14\xFF\xFF\xFF\xFF"}) {
    SCOPED_TRACE(static_cast<int>(label[0]));
    std::string damaged = bytes +
                          "\x02\x01\x01"
                          "\x02\x01\x02\x01\x02\x12\x02\x01" +
                          std::string(label, 5) + std::string(64, 'x');
    test_support::WriteAll(folder / "huge.def", damaged);
    DefinitionPages pages = MarkedPages();
    ASSERT_TRUE(LoadDefinitionPages(folder / "huge.def", pages));
    EXPECT_EQ(pages[0].Count(), 1);
    EXPECT_EQ(pages[1].Count(), 0);
    EXPECT_TRUE(IsMarked(pages[2]));
    // Page 0's formula is still found, so the damaged page does not spoil the pages before it.
    EXPECT_EQ(FindFormulaOfSubType(folder / "huge.def", fstLoan), "member.dbf");
  }
}

TEST(LoadDefinitionPages, AFileThatIsNoDefinitionGivesNoPages) {
  test_support::TempFolder folder;
  // A fixed seed gives the same noise on every run.
  std::mt19937 random(20240229);
  std::string noise;
  for (int i = 0; i < 100000; ++i) noise += static_cast<char>(random() & 0xFF);
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"text.def", "[Layout]\r\nPage1=Title;Author\r\n"},
      {"empty.def", ""},
      {"lists.def", std::string(10000, '\x01')},
      {"noise.def", noise},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    test_support::WriteAll(folder / file.name, file.bytes);
    DefinitionPages pages = MarkedPages();
    // Each of these files opens, so the loader returns true even when it finds no usable page. A
    // false result is left for files that cannot be opened, as the last test shows.
    EXPECT_TRUE(LoadDefinitionPages(folder / file.name, pages));
    EXPECT_EQ(FindFormulaOfSubType(folder / file.name, fstLoan), "");
    EXPECT_EQ(FindFormulaOfSubType(folder / file.name, fstMasterDetail), "");
  }
  // A leading integer that is not one leaves every page alone.
  DefinitionPages pages = MarkedPages();
  LoadDefinitionPages(folder / "text.def", pages);
  for (const TFieldList& page : pages) EXPECT_TRUE(IsMarked(page));
}

TEST(LoadDefinitionPages, AMissingFileOrAFolderIsNotOpened) {
  test_support::TempFolder folder;
  // A folder that carries a .def name must fail in the same way as a missing file.
  std::filesystem::create_directory(folder / "folder.def");
  for (const char* name : {"missing.def", "folder.def"}) {
    SCOPED_TRACE(name);
    DefinitionPages pages = MarkedPages();
    EXPECT_FALSE(LoadDefinitionPages(folder / name, pages));
    // A failed open leaves the caller's pages exactly as they were.
    for (const TFieldList& page : pages) EXPECT_TRUE(IsMarked(page));
    EXPECT_EQ(FindFormulaOfSubType(folder / name, fstLoan), "");
  }
}

}  // namespace
}  // namespace shelvex::layout
