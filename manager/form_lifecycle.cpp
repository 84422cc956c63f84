// Start-up, closing and the status bar of the main window.

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaObject>
#include <QProgressBar>
#include <QThread>
#include <algorithm>

#include "engine/data_module.h"
#include "engine/password_files.h"
#include "manager/general_page.h"
#include "manager/internal/progress_hookup.h"
#include "manager/main_window.h"
#include "manager/password_dialog.h"
#include "manager/prompter.h"
#include "manager/schedule_page.h"
#include "platform/code_page.h"
#include "platform/error.h"

namespace shelvex::manager {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

bool TForm1::FormShow() {
  module_.Init(ExeDir);
  Schedule->ShowAccountAndSchedule(module_);
  General->ShowOptions(module_);
  module_.UpdateStatusProc = [this](const std::string& text) { ShowStatus(text); };
  InstallProgressReceiver(
      module_,
      [this](engine::TDataModule2::ProgressStep step, const std::string& item, std::uint64_t done,
             std::uint64_t total) { ShowProgress(step, item, done, total); });
  module_.IsLoggingOn = true;
  Pass0.clear();
  try {
    Pass0 = engine::ReadPassword(ExeDir, engine::PasswordFile::kData);
  } catch (const Error& failure) {
    // Without it uploads fail at the server, which says so; the librarian should know why.
    ShowError(QStringLiteral("ERROR! ") + FromUtf8(failure.what()));
  }
  try {
    LoginPass = engine::ReadPassword(ExeDir, engine::PasswordFile::kProgram);
  } catch (const Error& error) {
    // A program password that cannot be read must not open the window without a login.
    ShowError(QStringLiteral("ERROR! ") + FromUtf8(error.what()));
    FormClose();
    return false;
  }
  Schedule->ShowPasswordAndProxy(Pass0, module_);
  General->ShowLayoutAndFont(module_);
  try {
    module_.FindDbfFiles();
  } catch (const Error& error) {
    ShowStatusHere(QStringLiteral("ERROR! ") + FromUtf8(error.what()));
  }
  FillAvailableLists();
  LoadFieldLists();
  if (!CheckLoginPassword()) {
    FormClose();
    return false;
  }
  Schedule->LockAccountWhenComplete();
  return true;
}

bool TForm1::CheckLoginPassword() {
  if (LoginPass.empty()) return true;
  TForm3 prompt;
  prompt.setWindowTitle(QStringLiteral("Login Password"));
  prompt.Label1->setText(QStringLiteral("Enter Password :"));
  prompter_.ShowModal(prompt);
  if (platform::Utf8ToAnsi(prompt.Edit1->text().toStdString()) == LoginPass) return true;
  ShowError(QStringLiteral("ERROR! Incorrect Password."));
  return false;
}

void TForm1::FormClose() {
  if (closed_) return;
  closed_ = true;
  SaveSettings();
}

void TForm1::BitBtn1Click() { close(); }

void TForm1::ShowStatus(const std::string& text) {
  const QString shown = FromUtf8(text);
  if (QThread::currentThread() != thread()) {
    // The status bar belongs to the window's thread; the worker's texts queue up in order.
    QMetaObject::invokeMethod(
        this, [this, shown] { StatusPanel->setText(shown); }, Qt::QueuedConnection);
    return;
  }
  ShowStatusHere(shown);
  // Long commands run on this thread: let the text show before they go on. User input waits,
  // so that no other command starts in between.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::ShowStatusHere(const QString& text) { StatusPanel->setText(text); }

void TForm1::ShowProgress(engine::TDataModule2::ProgressStep step, const std::string& item,
                          std::uint64_t done, std::uint64_t total) {
  using Step = engine::TDataModule2::ProgressStep;
  const QString name = FromUtf8(item);
  auto show = [this, step, name, done, total] {
    const QLocale locale;
    const QString figures =
        step == Step::kExport
            ? QStringLiteral("%1 of %2").arg(done).arg(total)
            : QStringLiteral("%1 of %2 %3")
                  .arg(locale.formattedDataSize(static_cast<qint64>(done)),
                       locale.formattedDataSize(static_cast<qint64>(total)),
                       step == Step::kArchive ? QStringLiteral("packed") : QStringLiteral("sent"));
    ProgressBar1->setFormat(name + QStringLiteral(": ") + figures);
    if (done >= total) {
      // The last piece is in, but the step is not over (the file is written, the server has yet
      // to answer): a moving bar rather than a full one.
      ProgressBar1->setRange(0, 0);
    } else {
      // QProgressBar counts in int: large figures are scaled down.
      const std::uint64_t scale = total / 0x7fffffffu + 1;
      ProgressBar1->setRange(0, static_cast<int>(total / scale));
      ProgressBar1->setValue(static_cast<int>(done / scale));
    }
    ProgressBar1->setVisible(true);
  };
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
  } else {
    show();
  }
}

void TForm1::EndProgress() {
  ProgressBar1->setVisible(false);
  ProgressBar1->reset();
  // Why the command failed, for whoever points at the status bar; nothing after a success.
  StatusPanel->setToolTip(module_.ErrorCount() != 0 ? FromUtf8(module_.LastFailure()) : QString());
}

void TForm1::ShowError(const QString& text) { prompter_.ShowMessage(MessageKind::kError, text); }

}  // namespace shelvex::manager
