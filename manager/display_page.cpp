/*
 * Builds the two tabs that hold the field selection pairs: DisplayPage stacks three FieldListPair
 * groups, and SearchPage holds one with a stretch below it. Each page passes the same available
 * names to all its pairs and moves its chosen lists in and out of engine::FieldLists, with each
 * pair tied to one member of that struct. The object names set here are the names the window's
 * handlers use to find each page, list and button.
 */
#include "manager/display_page.h"

#include <QVBoxLayout>

#include "engine/field_list_files.h"
#include "manager/field_list_pair.h"

namespace shelvex::manager {

namespace {

// Each entry follows FieldListNames' order: the title, the two captions, the available and chosen
// lists, then the add, remove, add-all and remove-all buttons.
constexpr FieldListNames kColumns{"Displayed Grid Columns:",
                                  "All Available Columns:",
                                  "Selected Columns:",
                                  "ListBox1",
                                  "ListBox2",
                                  "Button1",
                                  "Button2",
                                  "Button3",
                                  "Button4"};
constexpr FieldListNames kDetails{"Displayed Selected Item Fields on Main Page:",
                                  "All Available Fields:",
                                  "Selected Fields:",
                                  "ListBox3",
                                  "ListBox4",
                                  "Button5",
                                  "Button6",
                                  "Button7",
                                  "Button8"};
constexpr FieldListNames kDetailsPage{"Displayed Selected Item Fields on Details Page:",
                                      "All Available Fields:",
                                      "Selected Fields:",
                                      "ListBox5",
                                      "ListBox6",
                                      "Button11",
                                      "Button12",
                                      "Button13",
                                      "Button14"};
// The nullptr add_all leaves this pair without an "Add All >>" button; the limit of 8 named in its
// caption is not applied by the pair itself.
constexpr FieldListNames kKeywords{"Keyword Search Fields :",
                                   "All Available Columns:",
                                   "Selected Keyword Search Fields (up to 8) :",
                                   "ListBox7",
                                   "ListBox8",
                                   "Button15",
                                   "Button16",
                                   nullptr,
                                   "Button18"};

}  // namespace

// The pairs are children of the page, so they are deleted with it; the layout stacks them top to
// bottom as grid columns, main-page details, then details page.
DisplayPage::DisplayPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabSheet3"));
  Columns = new FieldListPair(kColumns, this);
  Details = new FieldListPair(kDetails, this);
  DetailsPage = new FieldListPair(kDetailsPage, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Columns);
  layout->addWidget(Details);
  layout->addWidget(DetailsPage);
}

// All three pairs get the same names, and each selects its first entry.
void DisplayPage::SetAvailableEntries(const std::vector<std::string>& entries) {
  for (FieldListPair* pair : {Columns, Details, DetailsPage}) pair->SetAvailableEntries(entries);
}

// Only the chosen lists are replaced; the available lists keep what SetAvailableEntries put there.
void DisplayPage::ShowChosen(const engine::FieldLists& lists) {
  Columns->SetChosenEntries(lists.columns);
  Details->SetChosenEntries(lists.details);
  DetailsPage->SetChosenEntries(lists.details_page);
}

// Only the three display members are written; the keyword member is filled by
// SearchPage::CopyChosen, so both calls are needed for complete lists.
void DisplayPage::CopyChosen(engine::FieldLists& lists) const {
  lists.columns = Columns->ChosenEntries();
  lists.details = Details->ChosenEntries();
  lists.details_page = DetailsPage->ChosenEntries();
}

// The stretch below the single pair takes up the tab's spare height.
SearchPage::SearchPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabSheet4"));
  Keywords = new FieldListPair(kKeywords, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Keywords);
  layout->addStretch(1);
}

void SearchPage::SetAvailableEntries(const std::vector<std::string>& entries) {
  Keywords->SetAvailableEntries(entries);
}

void SearchPage::ShowChosen(const engine::FieldLists& lists) {
  Keywords->SetChosenEntries(lists.keywords);
}

// Only keywords is written; the other members of lists are left as they are.
void SearchPage::CopyChosen(engine::FieldLists& lists) const {
  lists.keywords = Keywords->ChosenEntries();
}

}  // namespace shelvex::manager
