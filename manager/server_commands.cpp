// The commands that act on the hosted web library: the upload on its worker thread, the options
// upload, start, stop and status, each with its request off the window's thread while the window
// waits disabled, the log viewer and the two web links.

#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <memory>
#include <string>
#include <system_error>

#include "engine/data_module.h"
#include "manager/internal/busy_window.h"
#include "manager/internal/off_thread.h"
#include "manager/log_viewer.h"
#include "manager/main_window.h"
#include "manager/prompter.h"
#include "manager/schedule_page.h"
#include "manager/status_dialog.h"
#include "manager/upload_worker.h"
#include "platform/date_time.h"
#include "platform/error.h"

namespace shelvex::manager {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void TForm1::SetCommandButtons(bool enable) {
  // These are the seven commands that are disabled while an upload runs. The log viewer and the
  // two web links are not in the list and stay usable.
  for (QPushButton* button : {BitBtn3, BitBtn12, BitBtn8, BitBtn7, BitBtn11, BitBtn1, BitBtn10}) {
    button->setEnabled(enable);
  }
}

// The two other commands that change what the worker uses: "Save Settings" rewrites the options,
// "Set Data Password" sends a request on the same engine object.
void TForm1::SetUploadEditing(bool enable) {
  BitBtn14->setEnabled(enable);
  Schedule->Button9->setEnabled(enable);
}

void TForm1::BitBtn3Click() {
  if (UploadRunning() || !SaveSettings()) return;
  SetCommandButtons(false);
  SetUploadEditing(false);
  // The engine takes the data password from Pass0 just before each request, so it always uses the
  // one last confirmed with the server.
  module_.Pass = Pass0;
  // The worker reports from its own thread. Posting a queued call makes UploadFinished run on the
  // window's thread.
  worker_ = std::make_unique<TMyThread>(module_, [this](const std::string& failure) {
    QMetaObject::invokeMethod(
        this, [this, failure] { UploadFinished(failure); }, Qt::QueuedConnection);
  });
  try {
    worker_->Start();
  } catch (const std::system_error& error) {
    // A thread that cannot start is handled like a failed upload, so the buttons come back and the
    // message is shown.
    UploadFinished(error.what());
  }
}

void TForm1::UploadFinished(const std::string& failure) {
  // worker_ is emptied first because CloseIfPending closes only when no worker is left.
  worker_.reset();
  EndProgress();
  if (!failure.empty()) ShowStatusHere(QStringLiteral("ERROR! ") + FromUtf8(failure));
  SetCommandButtons(true);
  SetUploadEditing(true);
  CloseIfPending();
}

void TForm1::CloseIfPending() {
  // Closing happens only after a close was requested, with no worker running and the window
  // enabled, which is not the case during a busy wait.
  if (close_pending_ && worker_ == nullptr && isEnabled()) close();
}

void TForm1::BitBtn11Click() {
  if (UploadRunning() || !SaveSettings()) return;
  try {
    internal::BusyWindow busy(this, [this] { CloseIfPending(); });
    module_.Pass = Pass0;
    // The busy object is declared inside the try, so it is gone before the catch shows the error.
    // EndProgress runs on both paths.
    internal::RunOffThread([this] { module_.UploadOptionsOnly(); });
    EndProgress();
  } catch (const Error& error) {
    EndProgress();
    ShowError(QStringLiteral("ERROR! ") + FromUtf8(error.what()));
  }
}

void TForm1::StartStopServer(bool start) {
  if (UploadRunning()) return;
  // The request uses what the boxes show at this moment.
  ControlsToOptions();
  int errors = 0;
  {
    internal::BusyWindow busy(this, [this] { CloseIfPending(); });
    module_.Pass = Pass0;
    internal::RunOffThread([this, start, &errors] {
      module_.StartStop(start);
      // The count is StartStop's: the reservation download that follows counts nothing.
      errors = module_.ErrorCount();
      module_.DownloadReservations();
    });
    EndProgress();
  }
  if (errors != 0) {
    ShowError(start ? QStringLiteral("ERROR! Library Server could not Start.")
                    : QStringLiteral("ERROR! Library Server could not Stop."));
  } else {
    prompter_.ShowMessage(MessageKind::kInformation,
                          start ? QStringLiteral("Library Server Started.")
                                : QStringLiteral("Library Server Stoped."));
  }
}

void TForm1::BitBtn8Click() { StartStopServer(true); }

void TForm1::BitBtn7Click() { StartStopServer(false); }

void TForm1::BitBtn12Click() {
  if (UploadRunning()) return;
  ControlsToOptions();
  std::string reply;
  int errors = 0;
  {
    internal::BusyWindow busy(this, [this] { CloseIfPending(); });
    // Both values are read after the block. A non-zero count shows the error and skips the status
    // dialog.
    internal::RunOffThread([this, &reply, &errors] {
      reply = module_.ServerStatus();
      errors = module_.ErrorCount();
    });
    EndProgress();
  }
  if (errors != 0) {
    ShowError(
        QStringLiteral("ERROR! Library Server could not be contacted!\rCheck if your Internet "
                       "connection is working."));
    return;
  }
  TForm4 dialog(this);
  dialog.Status = reply;
  prompter_.ShowModal(dialog);
}

void TForm1::BitBtn13Click() {
  const int year = platform::DecodeDateTime(module_.Now()).year;
  TForm5 viewer(this);
  // The year of module_.Now() names the log, so year Y gives ExeDir + "Y.txt". No separator is
  // added, so ExeDir must end in one.
  viewer.LogFile = ExeDir + std::to_string(year) + ".txt";
  prompter_.ShowModal(viewer);
}

void TForm1::BitBtn9Click() {
  // The link is built from the values last copied into module_, not from the boxes as they stand
  // now.
  prompter_.OpenUrl(QStringLiteral("http://") + FromUtf8(module_.IPAdd) + QStringLiteral(":") +
                    FromUtf8(module_.Port) + QStringLiteral("/") + QStringLiteral("?user=") +
                    FromUtf8(module_.User));
}

void TForm1::BitBtn6Click() {
  const std::string host =
      module_.IPAdd.empty() ? std::string(engine::kDefaultServerAddress) : module_.IPAdd;
  prompter_.OpenUrl(QStringLiteral("http://") + FromUtf8(host) + QStringLiteral(":") +
                    FromUtf8(module_.Port) + QStringLiteral("/") + QStringLiteral("?user=Oakhill"));
}

}  // namespace shelvex::manager
