// The four field selection lists: the available field names from the library table's field names
// file, the chosen lists in and out of their files in the program folder, and the buttons between
// the lists.

#include <string>
#include <vector>

#include "engine/data_module.h"
#include "engine/field_list_files.h"
#include "manager/display_page.h"
#include "manager/field_list_pair.h"
#include "manager/main_window.h"
#include "manager/prompter.h"

namespace shelvex::manager {

namespace {

constexpr int kKeywordLimit = 8;

}  // namespace

void TForm1::FillAvailableLists() {
  if (module_.LibraryDb.empty()) return;
  // A missing or unreadable file leaves the lists empty: they are a convenience, and must not keep
  // the window from opening.
  const std::vector<std::string> entries =
      engine::ReadFieldList(engine::FieldNamesFile(module_.DataFolder, module_.LibraryDb));
  Display->SetAvailableEntries(entries);
  Search->SetAvailableEntries(entries);
}

void TForm1::LoadFieldLists() {
  const engine::FieldLists lists = engine::ReadFieldLists(ExeDir);
  Display->ShowChosen(lists);
  Search->ShowChosen(lists);
}

void TForm1::SaveFieldLists() {
  engine::FieldLists lists;
  Display->CopyChosen(lists);
  Search->CopyChosen(lists);
  engine::WriteFieldLists(ExeDir, lists);
}

void TForm1::Button1Click() { Display->Columns->Add(); }
void TForm1::Button2Click() { Display->Columns->Remove(); }
void TForm1::Button3Click() { Display->Columns->AddAll(); }
void TForm1::Button4Click() { Display->Columns->RemoveAll(); }

void TForm1::Button5Click() { Display->Details->Add(); }
void TForm1::Button6Click() { Display->Details->Remove(); }
void TForm1::Button7Click() { Display->Details->AddAll(); }
void TForm1::Button8Click() { Display->Details->RemoveAll(); }

void TForm1::Button11Click() { Display->DetailsPage->Add(); }
void TForm1::Button12Click() { Display->DetailsPage->Remove(); }
void TForm1::Button13Click() { Display->DetailsPage->AddAll(); }
void TForm1::Button14Click() { Display->DetailsPage->RemoveAll(); }

void TForm1::Button15Click() {
  if (Search->Keywords->Add(kKeywordLimit) == FieldListPair::AddOutcome::kLimitReached) {
    prompter_.ShowMessage(
        MessageKind::kWarning,
        QStringLiteral("Warning! You have reached the maximum number of Keyword Search Fields."));
  }
}
void TForm1::Button16Click() { Search->Keywords->Remove(); }
void TForm1::Button18Click() { Search->Keywords->RemoveAll(); }

}  // namespace shelvex::manager
