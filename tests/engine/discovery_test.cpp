/*
 * Tests for TDataModule2::FindDbfFiles, which scans the data folder for .dbf files, appends their
 * lower-cased names to the module's list and assigns the library, loans, reservations, borrowers
 * and fines roles. The fixture points DataFolder at a fresh temporary folder, creates empty files
 * by name and writes definition files that hold a decoy simple field before the field under test.
 * Private roles are read and preset through TDataModule2TestAccess, so a test can check that a
 * step which finds nothing keeps an earlier value.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data_module.h"
#include "tests/support/data_module_access.h"
#include "tests/support/definition_writer.h"
#include "tests/support/temp_folder.h"

namespace shelvex::engine {
namespace {

class Discovery : public ::testing::Test {
 protected:
  // Dir() ends in a separator, which is why the missing-folder test can append a folder name to it
  // directly.
  Discovery() { module_.DataFolder = data_.Dir(); }

  // Files are left empty; these tests check only what the names select.
  void Touch(const std::string& name) { test_support::WriteAll(data_ / name, ""); }
  void Touch(std::initializer_list<const char*> names) {
    for (const char* name : names) Touch(name);
  }
  // The decoy simple field on the same page comes first, so a test passes only if discovery picks
  // the field by its sub type rather than taking the first field it sees.
  void WriteDefinition(const std::string& name, int page, layout::TFieldSubType sub_type,
                       const std::string& formula) {
    test_support::DefinitionWriter definition;
    definition.AddField(page, layout::fstSimple, "not this one");
    definition.AddField(page, sub_type, formula);
    definition.Write(data_ / name);
  }

  // References into the module's private state; the non-const ones let a test preset a role before
  // a scan.
  std::vector<std::string>& DbfFiles() { return TDataModule2TestAccess::DbfFiles(module_); }
  const std::string& Loans() { return TDataModule2TestAccess::LoansDb(module_); }
  const std::string& Reservations() { return TDataModule2TestAccess::ReservationsDb(module_); }
  std::string& Borrowers() { return TDataModule2TestAccess::BorrowersDb(module_); }
  std::string& Fines() { return TDataModule2TestAccess::FinesDb(module_); }

  test_support::TempFolder data_;
  TDataModule2 module_;
};

TEST_F(Discovery, FindsTheRolesByNameAndSkipsTheCataloguersOwnTables) {
  Touch({"book.dbf", "bookz.dbf", "bookr.dbf", "master.dbf", "Readme.dbf", "abc$.dbf", "badges.dbf",
         "myxata.dbf", "mydata.dbf", "mymaster.dbf", "notes.txt"});

  module_.FindDbfFiles();

  // master.dbf, Readme.dbf, abc$.dbf, badges.dbf, myxata.dbf and notes.txt are all left out of the
  // list.
  EXPECT_THAT(DbfFiles(), testing::ElementsAre("book.dbf", "bookr.dbf", "bookz.dbf", "mydata.dbf",
                                               "mymaster.dbf"));
  EXPECT_EQ(module_.LibraryDb, "book.dbf");
  EXPECT_EQ(Loans(), "bookz.dbf");
  // mymaster.dbf ends in "r.dbf" too and is listed after bookr.dbf.
  EXPECT_EQ(Reservations(), "mymaster.dbf");
}

TEST_F(Discovery, UpperCaseNamesOnDiskAreListedInLowerCase) {
  // BOOKZ.DBF is listed as bookz.dbf, so the loans role still matches its z suffix.
  Touch({"BOOKZ.DBF", "Loans.Dbf"});

  module_.FindDbfFiles();

  EXPECT_THAT(DbfFiles(), testing::ElementsAre("bookz.dbf", "loans.dbf"));
  EXPECT_EQ(Loans(), "bookz.dbf");
  // The library table need not exist: its name is derived from the loans table's.
  EXPECT_EQ(module_.LibraryDb, "book.dbf");
}

TEST_F(Discovery, TheLastListedCandidateWinsARole) {
  // member.dbf ends in "r.dbf" like a reservations table, and is listed after bookr.dbf.
  Touch({"bookr.dbf", "member.dbf", "abz.dbf", "catz.dbf"});

  module_.FindDbfFiles();

  EXPECT_EQ(Reservations(), "member.dbf");
  // Both abz.dbf and catz.dbf qualify as loans tables; catz.dbf is listed later and wins, and the
  // library name follows it as cat.dbf.
  EXPECT_EQ(Loans(), "catz.dbf");
  EXPECT_EQ(module_.LibraryDb, "cat.dbf");
}

TEST_F(Discovery, ReadsBorrowersAndFinesFromTheDefinitionFiles) {
  Touch({"book.dbf", "bookz.dbf", "Member.dbf"});
  // Definition files are found whatever their case; the names inside them are taken unchanged.
  WriteDefinition("BOOK.DEF", 3, layout::fstLoan, "Member.dbf");
  // The fines name is the part of the master-detail formula before byte 3; what follows it is not
  // taken.
  WriteDefinition("member.def", 1, layout::fstMasterDetail,
                  std::string("Fines.dbf\x03") + "LOANID");

  module_.FindDbfFiles();

  EXPECT_EQ(Borrowers(), "Member.dbf");
  EXPECT_EQ(Fines(), "Fines.dbf");
}

TEST_F(Discovery, AStepThatFindsNothingLeavesTheRoleAsItWas) {
  struct Case {
    const char* label;
    bool borrowers_has_master_detail;
    std::string master_detail_formula;
  };
  const Case cases[] = {
      {"no master-detail field", false, ""},
      {"formula without code 3", true, "fines.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test_support::TempFolder data;
    module_.DataFolder = data.Dir();
    test_support::WriteAll(data / "bookz.dbf", "");
    test_support::DefinitionWriter library;
    library.AddField(0, layout::fstLoan, "member.dbf");
    library.Write(data / "book.def");
    test_support::DefinitionWriter borrowers;
    borrowers.AddField(0,
                       c.borrowers_has_master_detail ? layout::fstMasterDetail : layout::fstSimple,
                       c.master_detail_formula);
    borrowers.Write(data / "member.def");
    // Preset before each scan, so the expectation shows the fines step leaves it alone when the
    // borrowers definition has no usable master-detail formula.
    Fines() = "earlier.dbf";

    module_.FindDbfFiles();

    // Borrowers is still found in both cases, from book.def, whose name comes from bookz.dbf.
    EXPECT_EQ(Borrowers(), "member.dbf");
    EXPECT_EQ(Fines(), "earlier.dbf");
  }
}

TEST_F(Discovery, WithoutALoansTableTheBareDefinitionNameIsRead) {
  Touch({"book.dbf", "bookr.dbf"});
  // With no z-suffixed table the library name stays empty, so the definition read is the bare .def
  // file, and its loan field still sets the borrowers table.
  WriteDefinition(".def", 0, layout::fstLoan, "patrons.dbf");

  module_.FindDbfFiles();

  EXPECT_THAT(module_.LibraryDb, testing::IsEmpty());
  EXPECT_THAT(Loans(), testing::IsEmpty());
  EXPECT_EQ(Borrowers(), "patrons.dbf");
}

TEST_F(Discovery, AppendsToTheListAndKeepsRolesWhenTheFolderIsMissing) {
  DbfFiles() = {"old.dbf"};
  module_.LibraryDb = "old.dbf";
  Borrowers() = "oldmember.dbf";
  // A missing data folder leaves the list and every preset role untouched instead of clearing
  // them.
  module_.DataFolder = data_.Dir() + "missing/";

  module_.FindDbfFiles();

  EXPECT_THAT(DbfFiles(), testing::ElementsAre("old.dbf"));
  EXPECT_EQ(module_.LibraryDb, "old.dbf");
  EXPECT_EQ(Borrowers(), "oldmember.dbf");

  module_.DataFolder = data_.Dir();
  Touch("extra.dbf");
  // The second scan appends to the existing list instead of replacing it.
  module_.FindDbfFiles();
  EXPECT_THAT(DbfFiles(), testing::ElementsAre("old.dbf", "extra.dbf"));
}

}  // namespace
}  // namespace shelvex::engine
