/*
 * Builds the plain page models for a library's main page and details page from the catalogue
 * reader, the covers and the patron's context. BuildCataloguePage checks the query and fetches a
 * page of items by browsing or searching. It then describes the result, summarises each item, adds
 * availability in one batched call, makes the pager and fills in the selected item.
 * BuildDetailsPage does the item part alone, and FrameOf gives every page its header, footer,
 * title and patron bar. URLs carry the current query through ParamsOf, so selecting, paging and
 * going back keep the search and category.
 */
#include "server/site/library_pages.h"

#include <algorithm>

#include "server/site/availability.h"
#include "server/site/html_text.h"
#include "server/site/item_fields.h"
#include "server/site/url.h"

namespace shelvex::host::site {

namespace {

using catalogue::ItemPage;
using catalogue::ResolvedDisplay;

constexpr char kSelectedAnchor[] = "#selected";

// A pluralised, grouped count: 1 gives "1 item", 1234 gives "1,234 items".
std::string Items(std::int64_t count) {
  return GroupedNumber(count) + (count == 1 ? " item" : " items");
}

// Text of only blanks counts as no search, so such a query browses instead.
bool HasWords(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

std::string FontSize(catalogue::GridFont font) {
  switch (font) {
    case catalogue::GridFont::kSmall:
      return "small";
    case catalogue::GridFont::kLarge:
      return "large";
    // Any setting other than small or large shows as medium.
    default:
      return "medium";
  }
}

UrlParams WithItem(UrlParams params, const std::string& key) {
  params.emplace_back("item", key);
  return params;
}

std::string CoverUrl(const LibraryContext& library, const catalogue::Item& item) {
  // No ISBN column, a row too short for it, or a value NormalIsbn rejects leaves isbn empty, and
  // ImageUrl answers that with the placeholder.
  const std::optional<std::size_t> column =
      IsbnColumn(library.reader.Columns(), library.account.isbn_field);
  std::string isbn;
  if (column && *column < item.values.size()) {
    isbn = NormalIsbn(catalogue::DisplayText(item.values[*column]));
  }
  return library.covers.ImageUrl(library.account.user, isbn);
}

ItemSummary Summarise(const LibraryContext& library, const PageQuery& query,
                      const catalogue::Item& item) {
  const ResolvedDisplay& display = library.reader.Display();
  ItemSummary summary;
  summary.name = ItemName(item, display);
  // An item without a key cannot be selected, so it gets no select URL.
  if (!item.key.empty()) {
    summary.select_url = SiteUrl("/", WithItem(ParamsOf(query), item.key)) + kSelectedAnchor;
  }
  // All grid columns are kept, empty ones too, so the one-column grid's rows line up with
  // column_labels.
  summary.cells = ItemFields(item, display.grid_columns, display, library.reader.Columns(), false);
  // A card shows its name as its heading, and the other columns that have a text below it.
  bool name_taken = false;
  for (const Field& cell : summary.cells) {
    if (cell.text.empty()) continue;
    // Only the first cell equal to the name is dropped, since ItemName took its text from the
    // first non-empty grid column; a later column with the same text still shows.
    if (!name_taken && cell.text == summary.name) {
      name_taken = true;
      continue;
    }
    summary.fields.push_back(cell);
  }
  if (display.settings.grid_img) summary.cover_url = CoverUrl(library, item);
  // An empty query item selects nothing, so an item with an empty key is never marked.
  summary.selected = !query.item.empty() && item.key == query.item;
  return summary;
}

void Describe(const PageQuery& query, const catalogue::Category* category, const ItemPage& result,
              CataloguePage& page) {
  // Without search words the page describes a category or the whole catalogue; the caller has
  // already cleared an unknown category, so category is null then.
  if (!HasWords(query.text)) {
    page.heading = category != nullptr ? category->name : "All items";
    page.summary = result.total == 0
                       ? "There are no items here yet."
                       : Items(result.total) +
                             (category != nullptr ? " in this category." : " in the catalogue.");
    return;
  }
  page.heading = "Search results";
  const std::string where = category != nullptr ? " in " + category->name : "";
  // No matches: the summary comes with hints, plus one to widen the search when a category
  // narrowed it.
  if (result.total == 0) {
    page.summary = "No items found for " + Quoted(query.text) + where + ".";
    page.hints.push_back("Check the spelling, or try fewer or other words.");
    if (category != nullptr) page.hints.push_back("Search all categories instead.");
    return;
  }
  page.summary =
      (result.total_is_lower_bound ? "More than " + Items(result.total) : Items(result.total)) +
      " found for " + Quoted(query.text) + where + ".";
  // A total that is only a lower bound, or above kMaxRankedMatches, means the matches are not
  // ranked, and the hint tells the patron so.
  if (result.total_is_lower_bound ||
      result.total > static_cast<std::int64_t>(catalogue::kMaxRankedMatches)) {
    page.hints.push_back(
        "With this many matches the items are listed in catalogue order rather than by "
        "relevance; add words to narrow the search.");
  }
  // Paging stops at kMaxPage, so results beyond kMaxPage pages of kPageSize items cannot be
  // reached, and the hint says so.
  if (result.total > static_cast<std::int64_t>(kMaxPage) * kPageSize) {
    page.hints.push_back("Only the first " +
                         Items(static_cast<std::int64_t>(kMaxPage) * kPageSize) + " can be shown.");
  }
}

Pager MakePager(const PageQuery& query, const ItemPage& result) {
  Pager pager;
  pager.page = query.page;
  // Pages round up and are clamped to 1..kMaxPage, so no results still gives one page. With a page
  // size of 20, 41 items give 3 pages, and page 3, holding one item, runs from item 41 to 41.
  const std::int64_t pages = (result.total + kPageSize - 1) / kPageSize;
  pager.pages = static_cast<int>(std::clamp<std::int64_t>(pages, 1, kMaxPage));
  pager.first_item = static_cast<std::int64_t>(query.page - 1) * kPageSize + 1;
  // With no items on the page, last_item is first_item minus one.
  pager.last_item = pager.first_item + static_cast<std::int64_t>(result.items.size()) - 1;
  // The copy keeps the text, category and item; only its page changes.
  PageQuery other = query;
  if (query.page > 1) {
    other.page = query.page - 1;
    pager.previous_url = SiteUrl("/", ParamsOf(other));
  }
  if (query.page < pager.pages) {
    other.page = query.page + 1;
    pager.next_url = SiteUrl("/", ParamsOf(other));
  }
  return pager;
}

}  // namespace

PageFrame FrameOf(const LibraryContext& library, const std::string& title) {
  const catalogue::DisplaySettings& settings = library.reader.Display().settings;
  PageFrame frame;
  frame.library_name = settings.header.empty() ? library.account.user : settings.header;
  // A separator joins the page's title and the library name; an empty title shows the name alone.
  frame.title = title.empty() ? frame.library_name : title + " \xE2\x80\x93 " + frame.library_name;
  frame.home_url = SiteUrl("/", {{"user", library.account.user}});
  frame.footer = settings.footer;
  const PatronContext& patron = library.patron;
  const std::string& user = library.account.user;
  // A library without sign-in leaves the whole patron bar empty, and a patron not signed in gets
  // only the sign-in link; the notice shows only with a session.
  if (!patron.sign_in) return frame;
  if (!patron.session) {
    frame.patron.sign_in_url = SiteUrl("/sign-in", {{"user", user}});
    return frame;
  }
  frame.patron.card = patron.session->card;
  if (patron.loans) frame.patron.loans_url = SiteUrl("/loans", {{"user", user}});
  if (patron.reservations) {
    frame.patron.reservations_url = SiteUrl("/reservations", {{"user", user}});
  }
  frame.patron.sign_out_url = SiteUrl("/sign-out", {{"user", user}});
  frame.patron.form_token = patron.session->form_token;
  frame.notice = patron.session->notice;
  return frame;
}

CataloguePage BuildCataloguePage(const LibraryContext& library, const PageQuery& asked) {
  catalogue::CatalogueReader& reader = library.reader;
  const ResolvedDisplay& display = reader.Display();
  PageQuery query = asked;
  const catalogue::Category* category = nullptr;
  for (const catalogue::Category& known : reader.Categories()) {
    if (query.category == known.id) category = &known;
  }
  // An id that matches no category, such as an edited address, is dropped, so the page shows all
  // items rather than nothing.
  if (category == nullptr) query.category.reset();

  // The lambda reads query by reference, so its offset follows when the page number is changed
  // below.
  auto fetch = [&] {
    const std::size_t offset = static_cast<std::size_t>(query.page - 1) * kPageSize;
    if (!HasWords(query.text)) return reader.Browse(query.category, offset, kPageSize);
    return reader.Search({.text = query.text,
                          .category = query.category,
                          .offset = offset,
                          .limit = static_cast<std::size_t>(kPageSize)});
  };
  ItemPage result = fetch();
  // A page past the end (an old link, an edited address) shows the last one.
  if (result.items.empty() && result.total > 0 && query.page > 1) {
    query.page = static_cast<int>(
        std::clamp<std::int64_t>((result.total + kPageSize - 1) / kPageSize, 1, kMaxPage));
    result = fetch();
  }

  CataloguePage page;
  // Describe runs on the adjusted query, and its heading becomes the page title.
  Describe(query, category, result, page);
  page.frame = FrameOf(library, page.heading);
  page.search_text = query.text;
  page.all_items_url = SiteUrl("/", {{"user", library.account.user}});
  for (const catalogue::Category& known : reader.Categories()) {
    page.categories.push_back(
        {known.id, known.name,
         SiteUrl("/", {{"user", library.account.user}, {"cat", std::to_string(known.id)}}),
         known.items, category == &known});
  }
  page.one_column = display.settings.layout == catalogue::GridLayout::kOneColumn;
  page.font_size = FontSize(display.settings.grid_font);
  page.grid_covers = display.settings.grid_img;
  for (std::size_t position : display.grid_columns) {
    page.column_labels.push_back(FieldLabel(reader.Columns()[position].name));
  }
  std::vector<std::string> keys;
  for (const catalogue::Item& item : result.items) {
    page.items.push_back(Summarise(library, query, item));
    keys.push_back(item.key);
  }
  // AvailabilityOf returns one entry per key, in order, so index i matches page.items[i].
  const std::vector<Availability> availability = AvailabilityOf(library, keys);
  for (std::size_t i = 0; i < page.items.size(); ++i) {
    page.items[i].availability = availability[i];
    // The grid gets an availability column as soon as any item has a status or a reservation.
    page.availability =
        page.availability || !availability[i].status.empty() || availability[i].reserved;
  }
  page.pager = MakePager(query, result);

  // The selected item is looked up apart from the listed page, so it shows even when it is not
  // among the items listed; a key no longer found gives a notice instead.
  if (!query.item.empty()) {
    if (std::optional<catalogue::Item> item = reader.FindItem(query.item)) {
      SelectedItem selected;
      selected.name = ItemName(*item, display);
      selected.fields = ItemFields(*item, display.detail_fields, display, reader.Columns(), true);
      if (display.settings.selected_img) selected.cover_url = CoverUrl(library, *item);
      selected.details_url = SiteUrl("/details", WithItem(ParamsOf(query), item->key));
      selected.close_url = SiteUrl("/", ParamsOf(query));
      // Called with one key, so front() is that key's entry.
      selected.availability = AvailabilityOf(library, {item->key}).front();
      selected.reserve = ReserveActionFor(library, item->key);
      page.selected = std::move(selected);
    } else {
      page.notice = "The item you chose is no longer in the catalogue.";
    }
  }
  return page;
}

std::optional<DetailsPage> BuildDetailsPage(const LibraryContext& library, const PageQuery& query) {
  // An empty or unknown item gives nullopt, and the caller decides how to answer.
  if (query.item.empty()) return std::nullopt;
  std::optional<catalogue::Item> item = library.reader.FindItem(query.item);
  if (!item) return std::nullopt;
  const ResolvedDisplay& display = library.reader.Display();
  DetailsPage page;
  page.name = ItemName(*item, display);
  page.frame = FrameOf(library, page.name);
  page.fields = ItemFields(*item, display.details_page, display, library.reader.Columns(), true);
  if (display.settings.large_img) page.cover_url = CoverUrl(library, *item);
  // Back leads to the main page with the same query and this item selected.
  page.back_url = SiteUrl("/", WithItem(ParamsOf(query), item->key)) + kSelectedAnchor;
  page.availability = AvailabilityOf(library, {item->key}).front();
  page.reserve = ReserveActionFor(library, item->key);
  return page;
}

}  // namespace shelvex::host::site
