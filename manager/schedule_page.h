#pragma once

#include <QWidget>
#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace shelvex::engine {
class TDataModule2;
}

namespace shelvex::manager {

// The "Schedule" tab: the server account, the upload schedule and the local proxy. It builds its
// controls and carries the options they edit in and out; the window wires their handlers.
class SchedulePage final : public QWidget {
 public:
  explicit SchedulePage(QWidget* parent = nullptr);

  // The options into the boxes, in the two steps of the start-up: the account and the schedule
  // before the password files are read; the data upload password (`data_password`, ANSI bytes,
  // shown masked) and the proxy after.
  void ShowAccountAndSchedule(const engine::TDataModule2& options);
  void ShowPasswordAndProxy(const std::string& data_password, const engine::TDataModule2& options);
  // Every box back into the options and `data_password`, as it stands: nothing is checked or
  // trimmed.
  void CopyTo(engine::TDataModule2& options, std::string& data_password) const;

  // "Link to your Library:" from the address, port and user boxes.
  void UpdateLibraryLink();
  // The account lock: the address, port, user and data folder boxes read-only in the button-face
  // colour, with "Unlock" shown. The start-up locks them when all four are filled.
  void LockAccountWhenComplete();
  void SetAccountLocked(bool locked);

  // Server account.
  QLineEdit* Edit1;       // "Server Adress:"
  QLineEdit* Edit2;       // "Server Port:"
  QLineEdit* Edit3;       // "User Name:"
  QLineEdit* Edit4;       // "DATA Folder:"
  QLineEdit* Edit9;       // "Data Upload Password:", masked, display only
  QPushButton* Button9;   // "Set Data Password"
  QPushButton* Button10;  // "Unlock", hidden until the account is locked
  QLineEdit* Edit15;      // "Link to your Library:", display only

  // "Schedule Uploads:".
  std::array<QCheckBox*, 7> DayBoxes;  // CheckBox1 (Sunday) to CheckBox7 (Saturday)
  QComboBox* ComboBox1;                // "Upload Time:"
  QLineEdit* Edit6;                    // "Last Upload Date:", display only

  // "Local Proxy Settings:".
  QCheckBox* CheckBox13;  // "Use Proxy Server"
  QLineEdit* Edit10;      // "Address:"
  QLineEdit* Edit11;      // "Port:"
  QLineEdit* Edit12;      // "User Name:"
  QLineEdit* Edit13;      // "Password:", masked
};

}  // namespace shelvex::manager
