#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shelvex::host::site {

// What the site's pages show, as plain values: the page builders fill these from the catalogue,
// and page_views turns them into the templates' data. Texts are UTF-8 and not escaped yet; URLs
// are built with SiteUrl or ExternalLink.

// What every page has: the library's name and its header and footer texts.
struct PageFrame {
  std::string title;         // the <title>
  std::string library_name;  // the header text, else the account's name
  std::string home_url;      // the library's main page; empty on pages of no library
  std::string footer;
};

// One shown field: its label and its text, a link to another site when it holds one.
struct Field {
  std::string label;
  std::string text;
  std::string link;  // empty: plain text
};

// One item in the grid.
struct ItemSummary {
  std::string name;           // the first grid column's text, or "Item KEY"
  std::string select_url;     // shows it on the main page; empty when it has no key
  std::vector<Field> cells;   // every grid column, in order (the one-column grid's row)
  std::vector<Field> fields;  // the grid columns after the first with a text (a card's details)
  std::string cover_url;      // empty: no covers in the grid
  bool selected = false;
};

// The item chosen on the main page, with the fields of details.txt.
struct SelectedItem {
  std::string name;
  std::vector<Field> fields;
  std::string cover_url;  // empty: no cover
  std::string details_url;
  std::string close_url;
};

struct CategoryChoice {
  std::int64_t id = 0;
  std::string name;
  std::string url;
  std::int64_t items = 0;
  bool current = false;
};

struct Pager {
  int page = 1;
  int pages = 1;
  std::string previous_url;  // empty on the first page
  std::string next_url;      // empty on the last page
  std::int64_t first_item = 0;
  std::int64_t last_item = 0;
};

struct CataloguePage {
  PageFrame frame;
  std::string heading;             // "Search results", a category's name, "All items"
  std::string summary;             // "12 items found for “river”."
  std::vector<std::string> hints;  // what to do when there are none or too many
  std::string search_text;
  std::vector<CategoryChoice> categories;
  std::string all_items_url;
  bool one_column = false;  // layout "1-Column Grid"
  std::string font_size;    // "small", "medium", "large"
  bool grid_covers = false;
  std::vector<std::string> column_labels;
  std::vector<ItemSummary> items;
  std::optional<SelectedItem> selected;
  std::string notice;  // "That item is no longer in the catalogue."
  Pager pager;
};

struct DetailsPage {
  PageFrame frame;
  std::string name;
  std::vector<Field> fields;  // det_pg.txt
  std::string cover_url;      // large; empty: none
  std::string back_url;
};

// An error or a notice in place of a library page: unknown library, off line, no catalogue yet.
struct MessagePage {
  PageFrame frame;
  std::string heading;
  std::vector<std::string> paragraphs;
};

}  // namespace shelvex::host::site
