#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shelvex::host::site {

// What the site's pages show, as plain values: the page builders fill these from the catalogue,
// and page_views turns them into the templates' data. Texts are UTF-8 and not escaped yet; URLs
// are built with SiteUrl or ExternalLink.

// The patron's part of every page's header: a way to sign in, or who is signed in, with their
// pages and a way out. Empty when the library offers no sign-in.
struct PatronBar {
  std::string sign_in_url;       // not signed in
  std::string card;              // signed in with this card number
  std::string loans_url;         // "Your loans and fines"; empty when not offered
  std::string reservations_url;  // "Your reservations"; empty when not offered
  std::string sign_out_url;      // the sign-out form's action
  std::string form_token;        // the session's token for the sign-out form
};

// What every page has: the library's name and its header and footer texts.
struct PageFrame {
  std::string title;         // the <title>
  std::string library_name;  // the header text, else the account's name
  std::string home_url;      // the library's main page; empty on pages of no library
  std::string footer;
  PatronBar patron;
  std::string notice;  // what a patron's last action did, shown once
};

// Whether an item is on the shelf, from the uploaded loans and reservations tables and the
// reservations made on the site.
struct Availability {
  std::string status;  // "Available", "On loan, due 2024-03-28", "On loan"; empty: not known
  bool on_loan = false;
  bool reserved = false;  // shown as "Reserved"
};

// What a patron can do about reserving an item: sign in first, reserve it, or nothing more.
struct ReserveAction {
  std::string sign_in_url;  // not signed in: "Sign in to reserve"
  std::string form_url;     // signed in: the reserve form's action
  std::string form_token;
  std::string item;
  std::string done;  // "You have reserved this item." and the like; no form then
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
  Availability availability;
};

// The item chosen on the main page, with the fields of details.txt.
struct SelectedItem {
  std::string name;
  std::vector<Field> fields;
  std::string cover_url;  // empty: no cover
  std::string details_url;
  std::string close_url;
  Availability availability;
  std::optional<ReserveAction> reserve;  // nullopt: the library takes no reservations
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
  bool availability = false;  // the grid has a column of each item's availability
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
  Availability availability;
  std::optional<ReserveAction> reserve;
};

// An error or a notice in place of a library page: unknown library, off line, no catalogue yet.
struct MessagePage {
  PageFrame frame;
  std::string heading;
  std::vector<std::string> paragraphs;
};

}  // namespace shelvex::host::site
