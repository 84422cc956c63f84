#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace shelvex::manager {

// The password prompt: caption "Login Password", the label "Enter Password :", a masked text box
// that has the focus when the dialog opens, "OK", and the "Clear Password" check box, hidden unless
// the caller shows it. A title bar without close box or window menu, wide enough for the caption.
// Callers change the caption and label as they need, show it modally and read Edit1 and CheckBox1
// afterwards, however it was closed.
class TForm3 final : public QDialog {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* Button1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FitCaption();
};

}  // namespace shelvex::manager
