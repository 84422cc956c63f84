/*
 * Builds one field selection group and the moves between its two lists. The constructor creates
 * the available and chosen lists and the buttons from a FieldListNames and lays them out as list,
 * button column, list. Add, Remove, AddAll and RemoveAll change only the chosen list, while the
 * Set...Entries methods refill a list and ChosenEntries reads the chosen one back. SelectedRow and
 * SelectRow, shared with the window, treat a row as selected only when its item is current and
 * selected.
 */
#include "manager/field_list_pair.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/collation.h"

namespace shelvex::manager {

namespace {

// Sorting stays off so that the chosen list keeps the order in which entries were added, which
// ChosenEntries returns.
QListWidget* MakeList(const char* name, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSortingEnabled(false);
  return list;
}

QPushButton* MakeButton(const char* caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// Clearing first means a refill replaces the list; duplicates in entries are kept.
void Fill(QListWidget* list, const std::vector<std::string>& entries) {
  list->clear();
  for (const std::string& entry : entries) list->addItem(QString::fromStdString(entry));
}

}  // namespace

// A current row whose item is not selected, as after clearSelection, counts as -1; an out-of-range
// row, such as -1 on an empty list, gives a null item and also -1.
int SelectedRow(const QListWidget* list) {
  const int row = list->currentRow();
  const QListWidgetItem* item = list->item(row);
  return item != nullptr && item->isSelected() ? row : -1;
}

// Any row outside 0 to count-1 clears both the selection and the current row, so SelectedRow then
// gives -1.
void SelectRow(QListWidget* list, int row) {
  if (row < 0 || row >= list->count()) {
    list->clearSelection();
    list->setCurrentRow(-1);
    return;
  }
  list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

FieldListPair::FieldListPair(const FieldListNames& names, QWidget* parent)
    : QGroupBox(QString::fromLatin1(names.title), parent),
      collator_(std::make_unique<platform::TextCollator>(true)) {
  Available = MakeList(names.available, this);
  Chosen = MakeList(names.chosen, this);
  AddButton = MakeButton("Add >>", names.add, this);
  RemoveButton = MakeButton("<< Remove", names.remove, this);
  // The add-all button is only made when names.add_all is set, so users of AddAllButton must check
  // it for nullptr.
  AddAllButton = names.add_all != nullptr ? MakeButton("Add All >>", names.add_all, this) : nullptr;
  RemoveAllButton = MakeButton("<< Remove All", names.remove_all, this);

  auto* buttons = new QVBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton);
  if (AddAllButton != nullptr) buttons->addWidget(AddAllButton);
  buttons->addWidget(RemoveButton);
  buttons->addWidget(RemoveAllButton);
  buttons->addStretch(1);

  auto* grid = new QGridLayout(this);
  auto* available_label = new QLabel(QString::fromLatin1(names.available_label), this);
  available_label->setBuddy(Available);
  auto* chosen_label = new QLabel(QString::fromLatin1(names.chosen_label), this);
  chosen_label->setBuddy(Chosen);
  // The captions must not widen one list beyond the other; a long one wraps instead.
  for (QLabel* label : {available_label, chosen_label}) {
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  }
  grid->addWidget(available_label, 0, 0);
  grid->addWidget(chosen_label, 0, 2);
  grid->addWidget(Available, 1, 0);
  grid->addLayout(buttons, 1, 1);
  grid->addWidget(Chosen, 1, 2);
  // Only the list columns stretch, so the two lists share the extra width evenly and the button
  // column keeps its own width.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
}

FieldListPair::~FieldListPair() = default;

FieldListPair::AddOutcome FieldListPair::Add(int limit) {
  const int row = SelectedRow(Available);
  if (row < 0) return AddOutcome::kNothing;
  // The limit is checked before the duplicate test, so with 8 keywords chosen, picking one already
  // chosen still gives kLimitReached.
  if (limit > 0 && Chosen->count() >= limit) return AddOutcome::kLimitReached;
  const std::string entry = Available->item(row)->text().toStdString();
  for (int i = 0; i < Chosen->count(); ++i) {
    // A match found through the collator returns kNothing and leaves the available selection where
    // it was.
    if (collator_->CompareUtf8(Chosen->item(i)->text().toStdString(), entry) == 0) {
      return AddOutcome::kNothing;
    }
  }
  Chosen->addItem(QString::fromStdString(entry));
  // Moving on lets the librarian add consecutive fields by pressing "Add >>" again and again.
  if (row < Available->count() - 1) SelectRow(Available, row + 1);
  return AddOutcome::kAdded;
}

void FieldListPair::Remove() {
  const int row = SelectedRow(Chosen);
  if (row < 0) return;
  delete Chosen->takeItem(row);
  // Removing row 2 of 4 leaves 3 entries and selects the new row 2; removing row 3 of 4 selects
  // row 2, now the last; removing the only entry gives -1, which clears the selection.
  SelectRow(Chosen, row < Chosen->count() ? row : Chosen->count() - 1);
}

void FieldListPair::AddAll() {
  // Clearing first makes AddAll a replacement, with no duplicate check; duplicates in the
  // available list are copied as they are.
  Chosen->clear();
  for (int i = 0; i < Available->count(); ++i) Chosen->addItem(Available->item(i)->text());
}

void FieldListPair::RemoveAll() { Chosen->clear(); }

// The entries come back in list order, that is, the order in which they were added or filled.
std::vector<std::string> FieldListPair::ChosenEntries() const {
  std::vector<std::string> entries;
  entries.reserve(static_cast<std::size_t>(Chosen->count()));
  for (int i = 0; i < Chosen->count(); ++i)
    entries.push_back(Chosen->item(i)->text().toStdString());
  return entries;
}

void FieldListPair::SetChosenEntries(const std::vector<std::string>& entries) {
  Fill(Chosen, entries);
}

void FieldListPair::SetAvailableEntries(const std::vector<std::string>& entries) {
  Fill(Available, entries);
  // An empty available list gets no selection, so Add does nothing until it is filled.
  if (Available->count() > 0) SelectRow(Available, 0);
}

}  // namespace shelvex::manager
