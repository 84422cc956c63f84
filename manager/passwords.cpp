// "Set Password" (the program password) and "Set Data Password" (the data upload password, changed
// on the server first).

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <optional>
#include <string>

#include "engine/data_module.h"
#include "engine/password_files.h"
#include "engine/scrambled_file.h"
#include "manager/internal/busy_window.h"
#include "manager/internal/off_thread.h"
#include "manager/main_window.h"
#include "manager/password_dialog.h"
#include "manager/prompter.h"
#include "manager/schedule_page.h"
#include "platform/atomic_file.h"
#include "platform/code_page.h"
#include "platform/error.h"

namespace shelvex::manager {

namespace {

const QString kProgramCaption = QStringLiteral("Login Password");
const QString kDataCaption = QStringLiteral("Data Upload Password");
const QString kIncorrectPassword = QStringLiteral("ERROR! Incorrect Password.");

// Password files, LoginPass and Pass0 hold bytes in the ANSI code page, so typed text is converted
// before it is compared or stored.
std::string ToAnsi(const QString& text) { return platform::Utf8ToAnsi(text.toStdString()); }

// The 1-based position of the first byte whose scrambled form the password file cannot carry.
std::optional<std::size_t> UnstorablePosition(const std::string& ansi) {
  if (engine::CanStoreScrambled(ansi)) return std::nullopt;
  std::string scrambled = ansi;
  engine::ScrambleText(scrambled);
  // The first carriage return, line feed or byte 0x1A in the scrambled copy. Adding 1 turns index
  // 0 into position 1, the way the message counts characters.
  return scrambled.find_first_of(std::string_view("\r\n\x1A", 3)) + 1;
}

}  // namespace

// An empty held password means none is set, so no prompt is shown. Otherwise the typed text, as
// ANSI bytes, must equal the held bytes. On a mismatch the error is shown and false stops the
// caller.
bool TForm1::ConfirmOldPassword(const std::string& held, const QString& caption) {
  if (held.empty()) return true;
  TForm3 prompt;
  prompt.setWindowTitle(caption);
  prompt.Label1->setText(QStringLiteral("Enter Old Password :"));
  // The result of ShowModal is not checked. The text box is read however the dialog closed, so
  // closing it without typing compares an empty text.
  prompter_.ShowModal(prompt);
  if (ToAnsi(prompt.Edit1->text()) == held) return true;
  ShowError(kIncorrectPassword);
  return false;
}

bool TForm1::RefuseUnstorablePassword(const std::string& ansi, const QString& typed) {
  // A round trip from ANSI back to UTF-8 that differs from the typed text means the code page lost
  // a character. The user must pick another password before the scramble check is even tried.
  if (QString::fromStdString(platform::AnsiToUtf8(ansi)) != typed) {
    ShowError(QStringLiteral("ERROR! The password holds a character that the code page %1 cannot "
                             "hold. Please choose another password.")
                  .arg(QString::fromStdString(platform::CodePage::Ansi().name())));
    return true;
  }
  if (const std::optional<std::size_t> position = UnstorablePosition(ansi)) {
    ShowError(QStringLiteral("ERROR! The password cannot be stored: its character %1 cannot be "
                             "kept in the password file at that place. Please choose another "
                             "password.")
                  .arg(*position));
    return true;
  }
  return false;
}

// Empty text returns nothing and shows no message, so an empty entry leaves the password as it
// was. The same dialog is then cleared and shown again. The second entry is compared as QString,
// and on a match the ANSI bytes from the first entry are returned.
std::optional<std::string> TForm1::ConfirmNewPassword(TForm3& prompt, const QString& typed) {
  if (typed.isEmpty()) return std::nullopt;
  std::string ansi = ToAnsi(typed);
  if (RefuseUnstorablePassword(ansi, typed)) return std::nullopt;

  prompt.Edit1->clear();
  prompt.Label1->setText(QStringLiteral("Re-enter New Password :"));
  prompt.Edit1->setFocus();
  prompter_.ShowModal(prompt);
  if (prompt.Edit1->text() != typed) {
    ShowError(kIncorrectPassword);
    return std::nullopt;
  }
  return ansi;
}

void TForm1::ShowErrorOf(const Error& error) {
  ShowError(QStringLiteral("ERROR! ") + QString::fromStdString(error.what()));
}

void TForm1::BitBtn10Click() {
  if (!ConfirmOldPassword(LoginPass, kProgramCaption)) return;
  TForm3 prompt;
  prompt.setWindowTitle(kProgramCaption);
  prompt.Label1->setText(QStringLiteral("Enter New Password :"));
  // The "Clear Password" box is shown only for the new-password prompt, and when checked it wins
  // over any typed text.
  prompt.CheckBox1->setVisible(true);
  prompter_.ShowModal(prompt);

  try {
    if (prompt.CheckBox1->isChecked()) {
      engine::RemovePassword(ExeDir, engine::PasswordFile::kProgram);
      // LoginPass is cleared only after RemovePassword returns. A thrown Error skips this step and
      // keeps the old value.
      LoginPass.clear();
      return;
    }
    const QString typed = prompt.Edit1->text();
    const std::optional<std::string> ansi = ConfirmNewPassword(prompt, typed);
    if (!ansi) return;
    engine::WritePassword(ExeDir, engine::PasswordFile::kProgram, *ansi);
    // LoginPass is assigned only after WritePassword returns, so a failed write leaves the held
    // password matching the file.
    LoginPass = *ansi;
  } catch (const Error& error) {
    ShowErrorOf(error);
  }
}

void TForm1::Button9Click() {
  // The engine belongs to a running upload; the button is disabled then.
  if (UploadRunning()) return;
  if (!ConfirmOldPassword(Pass0, kDataCaption)) return;
  TForm3 prompt;
  prompt.setWindowTitle(kDataCaption);
  prompt.Label1->setText(QStringLiteral("Enter New Password :"));
  prompt.CheckBox1->setVisible(true);
  prompter_.ShowModal(prompt);

  if (prompt.CheckBox1->isChecked()) {
    bool cleared = false;
    {
      internal::BusyWindow busy(this, [this] { CloseIfPending(); });
      // The old password and an empty new one ask the server to drop its password. Nothing local
      // changes unless the server agrees.
      internal::RunOffThread([this, &cleared] { cleared = module_.UploadPwd(Pass0, ""); });
    }
    if (!cleared) {
      ShowError(QStringLiteral("ERROR! Password could not be cleared."));
      return;
    }
    // The server has no password now: the window follows it even when the file stays behind.
    Pass0.clear();
    Schedule->Edit9->clear();
    try {
      engine::RemovePassword(ExeDir, engine::PasswordFile::kData);
    } catch (const Error& error) {
      ShowErrorOf(error);
    }
    return;
  }
  const QString typed = prompt.Edit1->text();
  const std::optional<std::string> ansi_or_none = ConfirmNewPassword(prompt, typed);
  if (!ansi_or_none) return;
  const std::string& ansi = *ansi_or_none;

  // The new file is written beside the old one before the server is asked, so that a password the
  // server takes can always be kept: a server holding a password the manager lost would refuse
  // every upload and every later change.
  std::optional<platform::AtomicFileWriter> staged;
  try {
    // StagePassword only prepares the new file. The old file stays in place until Commit, and
    // Discard drops the prepared one.
    staged.emplace(engine::StagePassword(ExeDir, engine::PasswordFile::kData, ansi));
  } catch (const Error& error) {
    ShowErrorOf(error);
    return;
  }
  bool updated = false;
  {
    internal::BusyWindow busy(this, [this] { CloseIfPending(); });
    internal::RunOffThread([this, &updated, &ansi] { updated = module_.UploadPwd(Pass0, ansi); });
  }
  if (!updated) {
    // The server kept the old password, so the staged file is dropped and the old file still
    // matches the server.
    staged->Discard();
    ShowError(QStringLiteral("ERROR! Password could not be updated."));
    return;
  }
  // Pass0 and the box follow the server before Commit. If Commit fails, the window still holds the
  // password the server has, and the error is shown.
  Pass0 = ansi;
  // The typed text equals the ANSI bytes converted back, as RefuseUnstorablePassword checked, so
  // the box shows the stored password.
  Schedule->Edit9->setText(typed);
  try {
    staged->Commit();
  } catch (const Error& error) {
    ShowErrorOf(error);
  }
}

}  // namespace shelvex::manager
