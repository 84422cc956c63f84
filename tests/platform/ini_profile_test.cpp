/*
 * Checks IniProfile reading, rewriting and saving through files in a temporary folder. A profile
 * is loaded from a path, read with case-insensitive section and key names, changed with Write and
 * written back only by Save. Save must keep the file's comments, order and spelling, end every
 * line in CR LF, and leave the old file untouched when it fails.
 */
#include "platform/ini_profile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/error.h"
#include "tests/support/access_rights.h"
#include "tests/support/temp_folder.h"

namespace shelvex::platform {
namespace {

namespace fs = std::filesystem;

class IniProfileTest : public ::testing::Test {
 protected:
  // Puts the given bytes in db_upl.ini and returns its path, so a test can load a profile from
  // prepared text in one expression.
  fs::path Write(std::string_view bytes) {
    test_support::WriteAll(path_, bytes);
    return path_;
  }

  test_support::TempFolder folder_;
  // Declared after folder_, so folder_ already exists when this path is built from it.
  fs::path path_ = folder_ / "db_upl.ini";
};

TEST_F(IniProfileTest, ReadsValuesIgnoringCaseOfNamesAndTrimmingBlanks) {
  const IniProfile profile(
      Write("[OPTIONS]\r\nUser =  lib one  \r\nempty=\r\nquoted=\"x\"\r\ntwice=1\r\ntwice=2\r\n"
            "caf\xE9=th\xE9\r\n"));
  // Blanks around the value are trimmed; those inside it are kept.
  EXPECT_EQ(profile.Read("Options", "user"), "lib one");
  // An empty value is found as "", unlike a missing key.
  EXPECT_EQ(profile.Read("options", "EMPTY"), "");
  EXPECT_EQ(profile.Read("Options", "quoted"), "\"x\"");
  EXPECT_EQ(profile.Read("Options", "twice"), "1");  // the first, as Windows reads it
  // The single high byte in the file is read in its UTF-8 form, so names and values are matched
  // and returned as UTF-8.
  EXPECT_EQ(profile.Read("Options", "caf\xC3\xA9"), "th\xC3\xA9");
  EXPECT_EQ(profile.Read("Options", "missing"), std::nullopt);
  EXPECT_EQ(profile.Read("Other", "user"), std::nullopt);
}

TEST_F(IniProfileTest, MissingFileIsEmptyAndSavingCreatesIt) {
  IniProfile profile(path_);
  EXPECT_EQ(profile.Read("Options", "user"), std::nullopt);
  profile.Write("Options", "user", "lib\xC3\xA9");
  profile.Write("Options", "days", "");
  profile.Save();
  // The section is spelled as first written, the UTF-8 value goes out as single-byte text, and an
  // empty value still gets its line.
  EXPECT_EQ(test_support::ReadAll(path_), "[Options]\r\nuser=lib\xE9\r\ndays=\r\n");
}

TEST_F(IniProfileTest, RewritesInPlaceAppendsNewKeysAndKeepsEverythingElse) {
  IniProfile profile(
      Write("; written by hand\r\n\r\n[Other]\r\nfoo = bar\r\n\r\n; the options\r\n[OPTIONS]\r\n"
            "User=old\r\n; about the port\r\nport=80\r\nunknown=kept\r\n\r\n[Third]\r\nx=1\r\n"
            "; closing remark\r\n"));
  profile.Write("Options", "user", "new");
  profile.Write("Options", "time", "1:00:00 PM");
  profile.Write("Fourth", "y", "2");
  profile.Save();
  const std::string text = test_support::ReadAll(path_);

  // Searches for the line together with its CR LF, so it matches where a line ends; a miss is
  // reported and returns npos, which also fails the ordering check it is part of.
  auto at = [&](std::string_view line) {
    const std::size_t found = text.find(std::string(line) + "\r\n");
    EXPECT_NE(found, std::string::npos) << line << " missing in:\n" << text;
    return found;
  };
  EXPECT_LT(at("; written by hand"), at("[Other]"));
  // "foo = bar" in the file comes out as "foo=bar": the blanks around = are not kept.
  EXPECT_LT(at("[Other]"), at("foo=bar"));
  EXPECT_LT(at("foo=bar"), at("; the options"));
  EXPECT_LT(at("; the options"), at("[OPTIONS]"));
  // The key keeps its place and its spelling; the new key comes last in its section.
  EXPECT_LT(at("[OPTIONS]"), at("User=new"));
  EXPECT_LT(at("User=new"), at("; about the port"));
  EXPECT_LT(at("; about the port"), at("port=80"));
  EXPECT_LT(at("port=80"), at("unknown=kept"));
  EXPECT_LT(at("unknown=kept"), at("time=1:00:00 PM"));
  EXPECT_LT(at("time=1:00:00 PM"), at("[Third]"));
  EXPECT_LT(at("[Third]"), at("x=1"));
  EXPECT_LT(at("x=1"), at("[Fourth]"));
  EXPECT_LT(at("[Fourth]"), at("y=2"));
  at("; closing remark");
  // The old value of User appears nowhere in the output.
  EXPECT_EQ(text.find("old"), std::string::npos);

  // Every line ends in CR LF.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
    if (text[i] == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
    }
  }
  // Saving what was read gives the same bytes again.
  IniProfile(path_).Save();
  // No change was made, so equal bytes show that a saved file reloads and saves back to itself.
  EXPECT_EQ(test_support::ReadAll(path_), text);
}

TEST_F(IniProfileTest, WritingADuplicatedKeyLeavesOneInTheFirstPlace) {
  IniProfile profile(Write("[Options]\r\ntwice=1\r\nmiddle=m\r\nTWICE=2\r\n"));
  profile.Write("options", "twice", "3");
  profile.Save();
  // The later TWICE=2 is dropped, not left behind, and middle keeps its place.
  EXPECT_EQ(test_support::ReadAll(path_), "[Options]\r\ntwice=3\r\nmiddle=m\r\n");
}

TEST_F(IniProfileTest, LineBreaksInAValueCannotAddKeys) {
  IniProfile profile(path_);
  profile.Write("Options", "header", "Welcome\r\npass=stolen");
  profile.Save();
  const IniProfile reread(path_);
  // CR and LF each became a space, so the two-byte break shows as two spaces and pass stays part
  // of the value.
  EXPECT_EQ(reread.Read("Options", "header"), "Welcome  pass=stolen");
  EXPECT_EQ(reread.Read("Options", "pass"), std::nullopt);
}

TEST_F(IniProfileTest, SaveToReadOnlyFolderThrowsAndLeavesTheOldFile) {
  Write("[Options]\r\nuser=old\r\n");
  IniProfile profile(path_);
  profile.Write("Options", "user", "new");
  fs::permissions(folder_.path(), fs::perms::owner_read | fs::perms::owner_exec);
  {
    test_support::ObeyFilePermissions obey;
    EXPECT_THROW(profile.Save(), IoError);
  }
  fs::permissions(folder_.path(), fs::perms::owner_all);
  EXPECT_EQ(test_support::ReadAll(path_), "[Options]\r\nuser=old\r\n");
  // One entry: the failed save left no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace shelvex::platform
