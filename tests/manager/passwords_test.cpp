/*
 * Tests the manager's password prompts: the look of the prompt dialog, the login password set with
 * BitBtn10 and stored scrambled in shelvexexe.p, and the data upload password set with Button9,
 * which goes to a fake hosted server before it is written to lantern.p. Each fixture test queues
 * answers in the fake prompter, clicks the button, and checks that every answer was used. It then
 * checks which prompts and messages appeared, what the file reads back as, and the form's field. A
 * change asks for the old password only when one is set, then the new one twice. A refusal,
 * mismatch, unencodable password or failed write must leave the old password in place.
 */
#include <gmock/gmock.h>

#include <QFontMetrics>

#include "engine/scrambled_file.h"
#include "tests/manager/manager_fixture.h"

namespace shelvex::manager {
namespace {

// Prompt labels and the error text, compared exactly against what the fake prompter records.
constexpr char kOld[] = "Enter Old Password :";
constexpr char kNew[] = "Enter New Password :";
constexpr char kAgain[] = "Re-enter New Password :";
constexpr char kIncorrect[] = "ERROR! Incorrect Password.";

// A title bar without close box or window menu, and room in it for the whole caption.
TEST(PasswordPrompt, HasNoCloseBoxOrWindowMenuAndRoomForItsCaption) {
  Application();
  // The third caption is longer than any real one, so the check below proves the dialog widens to
  // fit its caption rather than happening to be wide enough.
  for (const QString caption :
       {QStringLiteral("Login Password"), QStringLiteral("Data Upload Password"),
        QStringLiteral("A caption much longer than any the manager uses")}) {
    TForm3 prompt;
    prompt.setWindowTitle(caption);
    prompt.show();
    // Lets show() take effect before the flags and width are read.
    QApplication::processEvents();
    const Qt::WindowFlags flags = prompt.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint));
    // The dialog must be at least 64 pixels wider than the caption text: a caption whose text
    // advances 200 pixels needs a width of 264 or more.
    EXPECT_GE(prompt.width(), QFontMetrics(QApplication::font()).horizontalAdvance(caption) + 64)
        << caption.toStdString();
  }
}

class ProgramPassword : public ManagerTest {
 protected:
  std::filesystem::path File() const { return home_ / "shelvexexe.p"; }
  // Appends rather than replaces, so an answer queued earlier for the login prompt stays ahead of
  // these. The check after the click fails when the flow asks fewer prompts than there are
  // answers.
  void SetPassword(std::initializer_list<Answer> answers) {
    prompter_.answers.insert(prompter_.answers.end(), answers);
    Click("BitBtn10");
    EXPECT_THAT(prompter_.answers, testing::IsEmpty()) << "fewer prompts than answers";
  }
};

// With no password file there is no old-password prompt, only the new one and its confirmation.
TEST_F(ProgramPassword, WithoutOneTheNewPasswordIsAskedTwiceAndStored) {
  Show();
  SetPassword({{"Secret"}, {"Secret"}});
  EXPECT_THAT(prompter_.PromptLabels(), testing::ElementsAre(kNew, kAgain));
  EXPECT_EQ(prompter_.prompts[0].caption, "Login Password");
  EXPECT_TRUE(prompter_.prompts[0].clear_visible);
  // The confirmation box opens empty, so the first entry cannot be confirmed just by accepting the
  // box.
  EXPECT_EQ(prompter_.prompts[1].text_at_open, "") << "the box is emptied for the second entry";
  EXPECT_TRUE(prompter_.prompts[1].edit_has_focus);
  EXPECT_THAT(prompter_.messages, testing::IsEmpty());
  EXPECT_EQ(engine::ReadScrambledLine(File()), "Secret");
  EXPECT_EQ(form_->LoginPass, "Secret");
}

TEST_F(ProgramPassword, TheSecondChangeAsksForThePasswordSetFirst) {
  Show();
  SetPassword({{"one"}, {"one"}});
  // The second change starts with the old password "one", then the new "two" twice.
  SetPassword({{"one"}, {"two"}, {"two"}});
  EXPECT_THAT(prompter_.PromptLabels(), testing::ElementsAre(kNew, kAgain, kOld, kNew, kAgain));
  EXPECT_EQ(engine::ReadScrambledLine(File()), "two");
  // Destroys the window; the queued "two" answers the login prompt that Open() raises at the next
  // start.
  form_.reset();
  prompter_.answers.push_back({"two"});
  EXPECT_TRUE(Open()) << "the next start logs in with it";
}

// Each case starts from a file holding "one" and expects the file and LoginPass to still hold it
// after the click. An empty new password ends the flow after two prompts with no message.
TEST_F(ProgramPassword, MistakesChangeNothing) {
  const struct {
    const char* name;
    std::vector<Answer> answers;
    std::vector<QString> messages;
  } cases[] = {
      {"wrong old password", {{"ONE"}}, {kIncorrect}},
      {"confirmation differs", {{"one"}, {"new"}, {"New"}}, {kIncorrect}},
      {"nothing typed", {{"one"}, {""}}, {}},
  };
  for (const auto& [name, answers, messages] : cases) {
    SCOPED_TRACE(name);
    engine::WriteScrambledLine(File(), "one");
    form_.reset();
    // A fresh prompter, so prompts and messages from the previous case do not count.
    prompter_ = FakePrompter();
    prompter_.answers.push_back({"one"});  // the login
    Show();
    // Replaces the queue once Show() has used the login answer, leaving only this case's answers
    // for the click.
    prompter_.answers.assign(answers.begin(), answers.end());
    Click("BitBtn10");
    EXPECT_THAT(prompter_.answers, testing::IsEmpty());
    EXPECT_THAT(prompter_.MessageTexts(), testing::ElementsAreArray(messages));
    EXPECT_EQ(engine::ReadScrambledLine(File()), "one");
    EXPECT_EQ(form_->LoginPass, "one");
  }
}

TEST_F(ProgramPassword, ClearingWinsOverATypedPasswordAndLeavesNoOldPrompt) {
  engine::WriteScrambledLine(File(), "one");
  prompter_.answers.push_back({"one"});
  Show();
  // The second answer carries the clear flag, so the typed text is ignored, the file is deleted
  // and LoginPass is emptied.
  SetPassword({{"one"}, {"typed anyway", true}});
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_EQ(form_->LoginPass, "");
  // With no password left, the first prompt is the new-password one, and an empty answer ends the
  // flow.
  SetPassword({{""}});
  EXPECT_EQ(prompter_.prompts.back().label, kNew) << "no old-password prompt after clearing";
  EXPECT_THAT(prompter_.messages, testing::IsEmpty());
}

TEST_F(ProgramPassword, APasswordTheFileCannotCarryIsRefusedBeforeAnythingChanges) {
  // Byte 5 meets key byte 0x6D: "g" (0x67) scrambles to a line feed, which would cut the line.
  const struct {
    QString typed;
    const char* says;
  } cases[] = {{"abcdg", "character 5"}, {QString::fromUtf8("пароль"), "code page"}};
  // One window serves both cases, since a refused password stores nothing that the next case could
  // see.
  Show();
  for (const auto& [typed, says] : cases) {
    SCOPED_TRACE(says);
    prompter_.messages.clear();
    // A single answer: the refusal comes right after the first entry, before the confirmation
    // prompt.
    SetPassword({{typed}});
    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_THAT(prompter_.messages[0].text.toStdString(), testing::HasSubstr(says));
    EXPECT_TRUE(prompter_.messages[0].text.startsWith("ERROR! "));
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_EQ(form_->LoginPass, "");
  }
}

TEST_F(ProgramPassword, APasswordFileThatCannotBeWrittenKeepsTheOldPassword) {
  Show();
  // A directory at the file's path makes the write fail. The message must name the file, and
  // LoginPass keeps its old empty value.
  std::filesystem::create_directory(File());  // a file cannot replace it
  SetPassword({{"Secret"}, {"Secret"}});
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_THAT(prompter_.messages[0].text.toStdString(), testing::HasSubstr("shelvexexe.p"));
  EXPECT_EQ(form_->LoginPass, "");
}

// The data upload password, changed on the stand-in server first.
class DataPassword : public ManagerTest {
 protected:
  std::filesystem::path File() const { return home_ / "lantern.p"; }
  // The new password waits beside the file while the server is asked; nothing of it may stay.
  bool StagedFileLeft() const {
    // Matches any name starting with "lantern.p.", so a staged file is caught whatever its suffix,
    // not only ".new".
    for (const auto& entry : std::filesystem::directory_iterator(home_.path())) {
      if (entry.path().filename().string().starts_with("lantern.p.")) return true;
    }
    return false;
  }
  // Same pattern as SetPassword, on the data password button.
  void SetDataPassword(std::initializer_list<Answer> answers) {
    prompter_.answers.insert(prompter_.answers.end(), answers);
    Click("Button9");
    EXPECT_THAT(prompter_.answers, testing::IsEmpty()) << "fewer prompts than answers";
  }
};

TEST_F(DataPassword, ANewPasswordGoesToTheServerThenToTheFile) {
  HostedAccount server;
  WriteOptions(kServerOptions);
  Show();
  SetDataPassword({{"pw-1"}, {"pw-1"}});
  EXPECT_THAT(prompter_.PromptLabels(), testing::ElementsAre(kNew, kAgain));
  for (const SeenPrompt& prompt : prompter_.prompts) {
    EXPECT_EQ(prompt.caption, "Data Upload Password");
  }
  EXPECT_THAT(prompter_.messages, testing::IsEmpty());
  EXPECT_THAT(server.Show(), testing::HasSubstr("data password: \"pw-1\""));
  EXPECT_EQ(engine::ReadScrambledLine(File()), "pw-1");
  EXPECT_EQ(form_->Pass0, "pw-1");
  // Edit9 shows four mask characters, one for each character of "pw-1".
  EXPECT_EQ(Edit("Edit9")->displayText(), "****");
  EXPECT_FALSE(std::filesystem::exists(home_ / "lantern.p.new"));
  EXPECT_FALSE(StagedFileLeft());

  SetDataPassword({{"pw-1"}, {"pw-2"}, {"pw-2"}});
  // Prompts accumulate across calls: indexes 0 and 1 belong to the first change, so index 2 is
  // this change's first prompt.
  EXPECT_EQ(prompter_.prompts[2].label, kOld);
  EXPECT_THAT(server.Show(), testing::HasSubstr("data password: \"pw-2\""));
  EXPECT_EQ(engine::ReadScrambledLine(File()), "pw-2");
}

TEST_F(DataPassword, ARefusedChangeKeepsTheOldPasswordEverywhere) {
  // The server holds "pw-1" and answers "ERROR: no", refusing the change.
  HostedAccount server({"--password", "pw-1"}, {"--reply", "ERROR: no"});
  WriteOptions(kServerOptions);
  engine::WriteScrambledLine(File(), "pw-1");
  Show();
  SetDataPassword({{"pw-1"}, {"pw-2"}, {"pw-2"}});
  EXPECT_THAT(prompter_.MessageTexts(),
              testing::ElementsAre("ERROR! Password could not be updated."));
  EXPECT_EQ(engine::ReadScrambledLine(File()), "pw-1");
  EXPECT_EQ(form_->Pass0, "pw-1");
  EXPECT_EQ(Edit("Edit9")->text(), "pw-1");
  EXPECT_FALSE(std::filesystem::exists(home_ / "lantern.p.new"));
  EXPECT_FALSE(StagedFileLeft());
  // The form is left usable after the refused request.
  EXPECT_TRUE(form_->isEnabled());
}

TEST_F(DataPassword, ClearingAsksTheServerFirst) {
  const struct {
    const char* name;
    std::vector<std::string> serve;
    bool cleared;
  } cases[] = {{"accepted", {}, true}, {"refused", {"--reply", "ERROR: no"}, false}};
  for (const auto& [name, serve, cleared] : cases) {
    SCOPED_TRACE(name);
    // Each case gets a fresh window, prompter and server, so the previous case's clearing leaves
    // no trace.
    form_.reset();
    prompter_ = FakePrompter();
    HostedAccount server({"--password", "pw-1"}, serve);
    WriteOptions(kServerOptions);
    engine::WriteScrambledLine(File(), "pw-1");
    Show();
    // The second answer is empty and carries the clear flag, which asks the server to drop the
    // password.
    SetDataPassword({{"pw-1"}, {"", true}});
    EXPECT_EQ(std::filesystem::exists(File()), !cleared);
    EXPECT_EQ(Edit("Edit9")->text(), cleared ? "" : "pw-1");
    EXPECT_THAT(server.Show(),
                testing::HasSubstr(cleared ? "data password: (none)" : "data password: \"pw-1\""));
    if (cleared) {
      EXPECT_THAT(prompter_.messages, testing::IsEmpty());
    } else {
      EXPECT_THAT(prompter_.MessageTexts(),
                  testing::ElementsAre("ERROR! Password could not be cleared."));
    }
  }
}

TEST_F(DataPassword, AWrongOldPasswordNeverReachesTheServer) {
  HostedAccount server({"--password", "pw-1"});
  WriteOptions(kServerOptions);
  engine::WriteScrambledLine(File(), "pw-1");
  Show();
  // The old password differs only in case, which still counts as wrong.
  SetDataPassword({{"PW-1"}});
  EXPECT_THAT(prompter_.MessageTexts(), testing::ElementsAre(kIncorrect));
  EXPECT_THAT(server.Show(), testing::HasSubstr("data password: \"pw-1\""));
  // The server reports no hits, so the wrong old password was rejected locally.
  EXPECT_THAT(server.Show(), testing::HasSubstr("hits: 0"));
}

}  // namespace
}  // namespace shelvex::manager
