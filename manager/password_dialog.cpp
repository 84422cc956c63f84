#include "manager/password_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "manager/internal/widget_look.h"

namespace shelvex::manager {

namespace {

constexpr int kMinimumEditWidth = 180;
// The title bar's icon, margins and the space a window manager keeps for its buttons.
constexpr int kTitleBarRoom = 96;

}  // namespace

TForm3::TForm3(QWidget* parent)
    // A small frame with a title but neither system menu nor close box.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("Login Password"));
  setModal(true);

  Label1 = new QLabel(QStringLiteral("Enter Password :"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  internal::MaskWithStars(Edit1);
  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setDefault(true);
  CheckBox1 = new QCheckBox(QStringLiteral("Clear Password"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setVisible(false);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(CheckBox1);
  bottom->addStretch(1);
  bottom->addWidget(Button1);
  layout->addLayout(bottom);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FitCaption();
}

void TForm3::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::FontChange) {
    FitCaption();
  }
}

void TForm3::FitCaption() {
  // The caption is set before the controls exist; the constructor fits it once they do.
  if (Edit1 == nullptr || layout() == nullptr) return;
  // The frame's size follows its contents; a caption longer than they are wide would be cut off
  // in the title bar, so the text box widens to make room for it and the title bar's own margins.
  const int caption = QFontMetrics(QApplication::font()).horizontalAdvance(windowTitle());
  const QMargins margins = layout()->contentsMargins();
  Edit1->setMinimumWidth(
      std::max(kMinimumEditWidth, caption + kTitleBarRoom - margins.left() - margins.right()));
}

void TForm3::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Edit1->setFocus(Qt::OtherFocusReason);
}

}  // namespace shelvex::manager
