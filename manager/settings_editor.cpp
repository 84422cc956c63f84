// The settings editor: the controls back into the options before every save and server command,
// the one step that saves the settings, the library link and the account lock. The tabs carry the
// options in and out of their own controls.

#include <QPushButton>

#include "engine/data_module.h"
#include "manager/display_page.h"
#include "manager/general_page.h"
#include "manager/main_window.h"
#include "manager/schedule_page.h"
#include "platform/error.h"

namespace shelvex::manager {

void TForm1::ControlsToOptions() {
  Schedule->CopyTo(module_, Pass0);
  General->CopyTo(module_);
}

bool TForm1::SaveSettings() {
  try {
    ControlsToOptions();
    module_.SaveOptions(false);
    SaveFieldLists();
    return true;
  } catch (const Error& error) {
    ShowError(QStringLiteral("ERROR! Settings could not be saved.\r") +
              QString::fromStdString(error.what()));
    return false;
  }
}

void TForm1::BitBtn14Click() {
  // The options belong to a running upload; the button is disabled then, and stays harmless.
  if (UploadRunning()) return;
  SaveSettings();
}

void TForm1::Edit1Change() { UpdateLibraryLink(); }

void TForm1::UpdateLibraryLink() { Schedule->UpdateLibraryLink(); }

void TForm1::Button10Click() { Schedule->SetAccountLocked(false); }

}  // namespace shelvex::manager
