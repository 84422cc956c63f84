/*
 * Builds the tab that edits the general server options and moves those options between its
 * controls and the engine's TDataModule2. The constructor creates text boxes and check boxes in a
 * grid, a group of cover-image check boxes, a two-item layout radio group backed by a
 * QButtonGroup, and an editable font-size combo, then stacks them in one vertical layout. The
 * controls are filled in two separate calls, ShowOptions and then ShowLayoutAndFont, while CopyTo
 * reads every control back in one pass, the layout and font indexes included.
 */
#include "manager/general_page.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "engine/data_module.h"
#include "manager/internal/control_factory.h"

namespace shelvex::manager {

namespace {

using internal::NewCheckBox;
using internal::NewEdit;
using internal::NewLabel;

// QString::fromStdString reads the bytes as UTF-8, so the engine's strings are taken to hold UTF-8
// text.
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }
// The counterpart of FromUtf8, so text goes from the options to an edit and back unchanged.
std::string ToUtf8(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

GeneralPage::GeneralPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabSheet2"));

  auto* general = new QGroupBox(QStringLiteral("General Options:"), this);
  auto* general_grid = new QGridLayout(general);
  // Stored in public members because ShowOptions and CopyTo reach the controls through them.
  Edit7 = NewEdit("Edit7", general);
  Edit8 = NewEdit("Edit8", general);
  Edit14 = NewEdit("Edit14", general);
  CheckBox8 = NewCheckBox("Allow Patron Information", "CheckBox8", general);
  CheckBox9 = NewCheckBox("Accept Reservations", "CheckBox9", general);
  // NewLabel is handed the edit it labels; labels go in column 0 and their edits in column 1.
  general_grid->addWidget(NewLabel("Header:", Edit7, general), 0, 0);
  general_grid->addWidget(Edit7, 0, 1);
  general_grid->addWidget(NewLabel("Footer:", Edit8, general), 1, 0);
  general_grid->addWidget(Edit8, 1, 1);
  // The long link-field caption spans both columns (row span 1, column span 2), and its edit sits
  // on the row below it rather than beside it.
  general_grid->addWidget(
      NewLabel("Name of the field containing Links to online store: (optional)", Edit14, general),
      2, 0, 1, 2);
  general_grid->addWidget(Edit14, 3, 0, 1, 2);
  general_grid->addWidget(CheckBox8, 4, 0, 1, 2);
  general_grid->addWidget(CheckBox9, 5, 0, 1, 2);
  // Only column 1 stretches, so the header and footer edits take any extra width while the label
  // column keeps its natural width.
  general_grid->setColumnStretch(1, 1);

  auto* covers = new QGroupBox(QStringLiteral("Book Cover Images:"), this);
  auto* covers_layout = new QVBoxLayout(covers);
  CheckBox10 = NewCheckBox("Display Book Covers in the Grid", "CheckBox10", covers);
  CheckBox11 = NewCheckBox("Display Selected Item Book Cover", "CheckBox11", covers);
  CheckBox12 = NewCheckBox("Display Large Book Cover", "CheckBox12", covers);
  covers_layout->addWidget(CheckBox10);
  covers_layout->addWidget(CheckBox11);
  covers_layout->addWidget(CheckBox12);

  RadioGroup1 = new QGroupBox(QStringLiteral("Layout:"), this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  // Each radio button's id in this group is its position, so LayoutIndex and SetLayoutIndex work
  // with the plain indexes 0 and 1.
  layout_items_ = new QButtonGroup(RadioGroup1);
  auto* radio_layout = new QVBoxLayout(RadioGroup1);
  const char* items[] = {"Multi-column Grid", "1-Column Grid"};
  // The count 2 must match the size of items; the loop index is both the object-name suffix
  // (RadioGroup1Item0, RadioGroup1Item1) and the button id.
  for (int index = 0; index < 2; ++index) {
    auto* item = new QRadioButton(QString::fromLatin1(items[index]), RadioGroup1);
    item->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(index));
    layout_items_->addButton(item, index);
    radio_layout->addWidget(item);
  }

  // The items are added as Small, Medium, Large at indexes 0, 1 and 2, the indexes that
  // ShowLayoutAndFont and CopyTo pass through GridFont.
  ComboBox2 = internal::NewEditableCombo("ComboBox2", this);
  ComboBox2->addItems({QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")});
  auto* font_row = new QHBoxLayout;
  font_row->addWidget(NewLabel("Grid Font Size:", ComboBox2, this));
  font_row->addWidget(ComboBox2);
  font_row->addStretch(1);

  // Passing this makes the vertical layout the page's own; the font row is nested as a layout, and
  // the closing stretch keeps the groups packed at the top.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(general);
  layout->addWidget(covers);
  layout->addWidget(RadioGroup1);
  layout->addLayout(font_row);
  layout->addStretch(1);
}

// Fills only the text boxes and check boxes; the layout radio group and the font combo keep their
// state until ShowLayoutAndFont runs.
void GeneralPage::ShowOptions(const engine::TDataModule2& options) {
  Edit7->setText(FromUtf8(options.Header));
  Edit8->setText(FromUtf8(options.Footer));
  Edit14->setText(FromUtf8(options.LinkField));
  CheckBox8->setChecked(options.AllowPatronInfo);
  CheckBox9->setChecked(options.AcceptReservations);
  CheckBox10->setChecked(options.GridImg);
  CheckBox11->setChecked(options.SelectedImg);
  CheckBox12->setChecked(options.LargeImg);
}

void GeneralPage::ShowLayoutAndFont(const engine::TDataModule2& options) {
  internal::SetComboItemIndex(ComboBox2, options.GridFont);
  SetLayoutIndex(options.Layout);
}

// Every control is written, so a call made before the layout was shown stores whatever the
// controls hold, for example Layout -1 when no radio item is checked.
void GeneralPage::CopyTo(engine::TDataModule2& options) const {
  options.Header = ToUtf8(Edit7);
  options.Footer = ToUtf8(Edit8);
  options.AllowPatronInfo = CheckBox8->isChecked();
  options.AcceptReservations = CheckBox9->isChecked();
  options.GridImg = CheckBox10->isChecked();
  options.SelectedImg = CheckBox11->isChecked();
  options.LargeImg = CheckBox12->isChecked();
  options.LinkField = ToUtf8(Edit14);
  options.Layout = LayoutIndex();
  options.GridFont = internal::ComboItemIndex(ComboBox2);
}

// checkedId returns the id given to the button in the constructor, or -1 when no button is
// checked.
int GeneralPage::LayoutIndex() const { return layout_items_->checkedId(); }

// For 0 or 1 the matching button is checked and exclusivity unchecks the other; for any other
// value, such as 5 or -1, button() returns null and every item is cleared instead.
void GeneralPage::SetLayoutIndex(int index) {
  QAbstractButton* item = layout_items_->button(index);
  if (item != nullptr) {
    item->setChecked(true);
    return;
  }
  // An exclusive group never lets the last checked item go by itself.
  layout_items_->setExclusive(false);
  for (QAbstractButton* button : layout_items_->buttons()) button->setChecked(false);
  // Exclusivity is switched back on so that later clicks still keep at most one item checked.
  layout_items_->setExclusive(true);
}

}  // namespace shelvex::manager
