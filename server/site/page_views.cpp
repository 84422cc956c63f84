#include "server/site/page_views.h"

#include "server/site/html_text.h"
#include "server/site/templates.h"

namespace shelvex::host::site {

namespace {

// Every key a template section looks up is set in each map, even when empty: a missing key would
// be looked up in the enclosing data instead.
mstch::map FieldData(const Field& field) {
  return mstch::map{{"label", field.label}, {"text", field.text}, {"link", field.link}};
}

mstch::array FieldsData(const std::vector<Field>& fields) {
  mstch::array list;
  for (const Field& field : fields) list.emplace_back(FieldData(field));
  return list;
}

mstch::array Texts(const std::vector<std::string>& texts) {
  return mstch::array(texts.begin(), texts.end());
}

mstch::map FrameData(const PageFrame& frame) {
  return mstch::map{{"title", frame.title},
                    {"library_name", frame.library_name},
                    {"home_url", frame.home_url},
                    {"footer", frame.footer}};
}

mstch::map ItemData(const ItemSummary& item) {
  mstch::array cells;
  for (std::size_t i = 0; i < item.cells.size(); ++i) {
    mstch::map cell = FieldData(item.cells[i]);
    // The first column selects the item; an empty one still needs a text to be a link.
    cell["select_url"] = i == 0 ? item.select_url : std::string();
    cell["link_text"] = item.cells[i].text.empty() ? item.name : item.cells[i].text;
    cells.emplace_back(std::move(cell));
  }
  return mstch::map{{"name", item.name},
                    {"select_url", item.select_url},
                    {"cells", cells},
                    {"fields", FieldsData(item.fields)},
                    {"has_fields", !item.fields.empty()},
                    {"cover_url", item.cover_url},
                    {"selected", item.selected}};
}

mstch::node SelectedData(const std::optional<SelectedItem>& selected) {
  if (!selected) return false;
  return mstch::map{{"name", selected->name},
                    {"fields", FieldsData(selected->fields)},
                    {"cover_url", selected->cover_url},
                    {"details_url", selected->details_url},
                    {"close_url", selected->close_url}};
}

}  // namespace

std::string RenderCataloguePage(const CataloguePage& page, const std::string& user) {
  mstch::map data = FrameData(page.frame);
  mstch::array categories;
  bool category_chosen = false;
  for (const CategoryChoice& category : page.categories) {
    category_chosen = category_chosen || category.current;
    categories.emplace_back(mstch::map{{"id", std::to_string(category.id)},
                                       {"name", category.name},
                                       {"url", category.url},
                                       {"items", GroupedNumber(category.items)},
                                       {"current", category.current}});
  }
  mstch::array items;
  for (const ItemSummary& item : page.items) items.emplace_back(ItemData(item));
  const Pager& pager = page.pager;
  data.insert({{"user", user},
               {"heading", page.heading},
               {"summary", page.summary},
               {"hints", Texts(page.hints)},
               {"notice", page.notice},
               {"search_text", page.search_text},
               {"has_categories", !page.categories.empty()},
               {"categories", categories},
               {"category_chosen", category_chosen},
               {"all_items_url", page.all_items_url},
               {"selected", SelectedData(page.selected)},
               {"has_items", !page.items.empty()},
               {"one_column", page.one_column},
               {"font_size", page.font_size},
               {"grid_covers", page.grid_covers},
               {"column_labels", Texts(page.column_labels)},
               {"items", items},
               {"has_pages", pager.pages > 1},
               {"page", GroupedNumber(pager.page)},
               {"pages", GroupedNumber(pager.pages)},
               {"first_item", GroupedNumber(pager.first_item)},
               {"last_item", GroupedNumber(pager.last_item)},
               {"previous_url", pager.previous_url},
               {"next_url", pager.next_url}});
  return RenderPage("catalogue", data);
}

std::string RenderDetailsPage(const DetailsPage& page) {
  mstch::map data = FrameData(page.frame);
  data.insert({{"name", page.name},
               {"fields", FieldsData(page.fields)},
               {"has_fields", !page.fields.empty()},
               {"cover_url", page.cover_url},
               {"back_url", page.back_url}});
  return RenderPage("details", data);
}

std::string RenderMessagePage(const MessagePage& page) {
  mstch::map data = FrameData(page.frame);
  data.insert({{"heading", page.heading}, {"paragraphs", Texts(page.paragraphs)}});
  return RenderPage("message", data);
}

}  // namespace shelvex::host::site
