#pragma once

#include <QWidget>
#include <string>
#include <vector>

namespace shelvex::engine {
struct FieldLists;
}

namespace shelvex::manager {

class FieldListPair;

// The "Web Server Display" tab: the field lists of the grid columns, of the selected item on the
// main page and of the details page.
class DisplayPage final : public QWidget {
 public:
  explicit DisplayPage(QWidget* parent = nullptr);

  // The names to choose from, in every pair.
  void SetAvailableEntries(const std::vector<std::string>& entries);
  // This tab's chosen lists in and out of the program folder's field lists.
  void ShowChosen(const engine::FieldLists& lists);
  void CopyChosen(engine::FieldLists& lists) const;

  FieldListPair* Columns;      // ListBox1 / ListBox2, Button1 to Button4, "columns.txt"
  FieldListPair* Details;      // ListBox3 / ListBox4, Button5 to Button8, "details.txt"
  FieldListPair* DetailsPage;  // ListBox5 / ListBox6, Button11 to Button14, "det_pg.txt"
};

// The "Search Options" tab: the keyword search fields, up to 8.
class SearchPage final : public QWidget {
 public:
  explicit SearchPage(QWidget* parent = nullptr);

  void SetAvailableEntries(const std::vector<std::string>& entries);
  void ShowChosen(const engine::FieldLists& lists);
  void CopyChosen(engine::FieldLists& lists) const;

  FieldListPair* Keywords;  // ListBox7 / ListBox8, Button15, Button16, Button18, "keyflds.txt"
};

}  // namespace shelvex::manager
