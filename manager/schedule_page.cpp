/*
 * Builds the Schedule tab's three group boxes (server account, upload schedule and local proxy)
 * and carries option values between them and a TDataModule2. Text passes as UTF-8, except the data
 * upload password, which is converted between the code page's ANSI bytes and the box. The two Show
 * methods fill the boxes and CopyTo reads every one back, with days and hour going through the
 * schedule codec. The account lock makes the four account boxes read-only and shows Unlock, and
 * UpdateLibraryLink rebuilds the display-only link from the account boxes.
 */
#include "manager/schedule_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/data_module.h"
#include "manager/internal/control_factory.h"
#include "manager/internal/widget_look.h"
#include "manager/schedule_codec.h"
#include "platform/code_page.h"
#include "platform/date_time.h"

namespace shelvex::manager {

namespace {

using internal::NewButton;
using internal::NewCheckBox;
using internal::NewEdit;
using internal::NewLabel;

// The options keep their text as UTF-8 std::string, so these helpers convert directly. Only the
// data password goes through the ANSI code page.
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }
std::string ToUtf8(const QLineEdit* edit) { return edit->text().toStdString(); }

constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char* kDayBoxNames[7] = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4",
                                         "CheckBox5", "CheckBox6", "CheckBox7"};

}  // namespace

SchedulePage::SchedulePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabSheet1"));

  auto* account = new QGroupBox(this);
  auto* account_grid = new QGridLayout(account);
  Edit1 = NewEdit("Edit1", account);
  Edit2 = NewEdit("Edit2", account);
  Edit3 = NewEdit("Edit3", account);
  Edit4 = NewEdit("Edit4", account);
  // The data password box is masked and display only, so it changes only when the "Set Data
  // Password" handler sets its text.
  Edit9 = NewEdit("Edit9", account);
  internal::MaskWithStars(Edit9);
  internal::MakeDisplayOnly(Edit9);
  Button9 = NewButton("Set Data Password", "Button9", account);
  Button10 = NewButton("Unlock", "Button10", account);
  // Kept hidden until SetAccountLocked(true), so Unlock appears only while the account boxes are
  // read-only.
  Button10->setVisible(false);
  Edit15 = NewEdit("Edit15", account);
  internal::MakeDisplayOnly(Edit15);
  account_grid->addWidget(NewLabel("Server Adress:", Edit1, account), 0, 0);
  account_grid->addWidget(Edit1, 0, 1);
  account_grid->addWidget(Button10, 0, 2);
  account_grid->addWidget(NewLabel("Server Port:", Edit2, account), 1, 0);
  account_grid->addWidget(Edit2, 1, 1);
  account_grid->addWidget(NewLabel("User Name:", Edit3, account), 2, 0);
  account_grid->addWidget(Edit3, 2, 1);
  account_grid->addWidget(NewLabel("DATA Folder:", Edit4, account), 3, 0);
  account_grid->addWidget(Edit4, 3, 1, 1, 2);
  account_grid->addWidget(NewLabel("Data Upload Password:", Edit9, account), 4, 0);
  account_grid->addWidget(Edit9, 4, 1);
  account_grid->addWidget(Button9, 4, 2);
  account_grid->addWidget(NewLabel("Link to your Library:", Edit15, account), 5, 0);
  account_grid->addWidget(Edit15, 5, 1, 1, 2);
  account_grid->setColumnStretch(1, 1);

  auto* schedule = new QGroupBox(QStringLiteral("Schedule Uploads:"), this);
  auto* days = new QGroupBox(QStringLiteral("Days of Week:"), schedule);
  auto* days_grid = new QGridLayout(days);
  for (int day = 0; day < 7; ++day) {
    DayBoxes[day] = NewCheckBox(kDayNames[day], kDayBoxNames[day], days);
    // Sunday to Wednesday fill column 0 in rows 0 to 3, and Thursday to Saturday fill column 1 in
    // rows 0 to 2.
    days_grid->addWidget(DayBoxes[day], day % 4, day / 4);
  }
  ComboBox1 = internal::NewEditableCombo("ComboBox1", schedule);
  for (const char* item : kHourItems) ComboBox1->addItem(QString::fromLatin1(item));
  // The combo box is editable, so both the index and the edit text are set to make "1 AM" the
  // starting choice.
  ComboBox1->setCurrentIndex(0);
  ComboBox1->setEditText(QStringLiteral("1 AM"));
  Edit6 = NewEdit("Edit6", schedule);
  internal::MakeDisplayOnly(Edit6);
  auto* schedule_grid = new QGridLayout(schedule);
  // The days box spans all three rows of the left column, beside the time, hint and last-upload
  // rows.
  schedule_grid->addWidget(days, 0, 0, 3, 1);
  schedule_grid->addWidget(NewLabel("Upload Time:", ComboBox1, schedule), 0, 1);
  schedule_grid->addWidget(ComboBox1, 0, 2);
  auto* hint = new QLabel(QStringLiteral("(minutes will be set randomly from 0 to 30)"), schedule);
  hint->setWordWrap(true);
  schedule_grid->addWidget(hint, 1, 1, 1, 2);
  schedule_grid->addWidget(NewLabel("Last Upload Date:", Edit6, schedule), 2, 1);
  schedule_grid->addWidget(Edit6, 2, 2);
  schedule_grid->setColumnStretch(2, 1);

  auto* proxy = new QGroupBox(QStringLiteral("Local Proxy Settings:"), this);
  auto* proxy_grid = new QGridLayout(proxy);
  CheckBox13 = NewCheckBox("Use Proxy Server", "CheckBox13", proxy);
  Edit10 = NewEdit("Edit10", proxy);
  Edit11 = NewEdit("Edit11", proxy);
  Edit12 = NewEdit("Edit12", proxy);
  Edit13 = NewEdit("Edit13", proxy);
  internal::MaskWithStars(Edit13);
  proxy_grid->addWidget(CheckBox13, 0, 0, 1, 4);
  proxy_grid->addWidget(NewLabel("Address:", Edit10, proxy), 1, 0);
  proxy_grid->addWidget(Edit10, 1, 1);
  proxy_grid->addWidget(NewLabel("Port:", Edit11, proxy), 1, 2);
  proxy_grid->addWidget(Edit11, 1, 3);
  proxy_grid->addWidget(NewLabel("User Name:", Edit12, proxy), 2, 0);
  proxy_grid->addWidget(Edit12, 2, 1);
  proxy_grid->addWidget(NewLabel("Password:", Edit13, proxy), 2, 2);
  proxy_grid->addWidget(Edit13, 2, 3);
  proxy_grid->setColumnStretch(1, 2);
  proxy_grid->setColumnStretch(3, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(account);
  layout->addWidget(schedule);
  layout->addWidget(proxy);
  layout->addStretch(1);
}

void SchedulePage::ShowAccountAndSchedule(const engine::TDataModule2& options) {
  Edit1->setText(FromUtf8(options.IPAdd));
  Edit2->setText(FromUtf8(options.Port));
  Edit3->setText(FromUtf8(options.User));
  Edit4->setText(FromUtf8(options.DataFolder));
  const std::array<bool, 7> days = DayChecks(options.UploadDays);
  for (int day = 0; day < 7; ++day) {
    // Boxes are only ever checked here, never cleared. A fresh page starts with all unchecked, so
    // one call shows exactly the set, but a second call with fewer days keeps the earlier checks.
    if (days[day]) DayBoxes[day]->setChecked(true);
  }
  // Minutes and seconds of the stored time are dropped. Only the hour picks the item.
  internal::SetComboItemIndex(ComboBox1, HourItemForTime(options.UploadTime));
  Edit6->setText(FromUtf8(platform::FormatDateTime(options.LastUpload)));
}

void SchedulePage::ShowPasswordAndProxy(const std::string& data_password,
                                        const engine::TDataModule2& options) {
  // The stored password is ANSI bytes, and converting it to UTF-8 lets the masked box hold it as
  // text.
  Edit9->setText(FromUtf8(platform::AnsiToUtf8(data_password)));
  CheckBox13->setChecked(options.UseProxy);
  Edit10->setText(FromUtf8(options.ProxyAddr));
  Edit11->setText(FromUtf8(options.ProxyPort));
  Edit12->setText(FromUtf8(options.ProxyUserName));
  Edit13->setText(FromUtf8(options.ProxyPwd));
}

void SchedulePage::CopyTo(engine::TDataModule2& options, std::string& data_password) const {
  options.IPAdd = ToUtf8(Edit1);
  options.Port = ToUtf8(Edit2);
  options.User = ToUtf8(Edit3);
  options.DataFolder = ToUtf8(Edit4);
  // The reverse of what ShowPasswordAndProxy does. The box holds whatever that method or the
  // password handler last put there.
  data_password = platform::Utf8ToAnsi(ToUtf8(Edit9));
  std::array<bool, 7> days{};
  for (int day = 0; day < 7; ++day) days[day] = DayBoxes[day]->isChecked();
  options.UploadDays = DaysFromChecks(days);
  // An index outside 0 to 23, such as no selection, becomes midnight in TimeForHourItem.
  options.UploadTime = TimeForHourItem(internal::ComboItemIndex(ComboBox1));
  options.UseProxy = CheckBox13->isChecked();
  options.ProxyAddr = ToUtf8(Edit10);
  options.ProxyPort = ToUtf8(Edit11);
  options.ProxyUserName = ToUtf8(Edit12);
  options.ProxyPwd = ToUtf8(Edit13);
}

void SchedulePage::UpdateLibraryLink() {
  Edit15->setText(QStringLiteral("http://") + Edit1->text() + QStringLiteral(":") + Edit2->text() +
                  QStringLiteral("/?user=") + Edit3->text());
}

void SchedulePage::LockAccountWhenComplete() {
  // All four boxes must be non-empty, and text of spaces counts as filled. This method only ever
  // locks. Unlocking needs SetAccountLocked(false).
  const bool complete = !Edit1->text().isEmpty() && !Edit2->text().isEmpty() &&
                        !Edit3->text().isEmpty() && !Edit4->text().isEmpty();
  if (complete) SetAccountLocked(true);
}

void SchedulePage::SetAccountLocked(bool locked) {
  // Only the four account boxes are affected. The link and password boxes keep their own
  // display-only state.
  for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4}) {
    edit->setReadOnly(locked);
    if (locked) {
      internal::PaintButtonFace(edit);
    } else {
      internal::PaintNormal(edit);
    }
  }
  // Unlock is visible exactly while the account is locked.
  Button10->setVisible(locked);
}

}  // namespace shelvex::manager
