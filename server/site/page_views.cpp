/*
 * Turns each page model into mstch template data and renders it with RenderPage. Every Render
 * function starts from the frame's data and adds its page's own keys. The catalogue grid's items
 * and fields are wrapped in FieldNode and ItemNode objects. These hold references into the page
 * model, so the model must stay alive until RenderPage returns. Categories, the selected item and
 * the page-wide values are plain maps built in advance.
 */
#include "server/site/page_views.h"

#include "server/site/html_text.h"
#include "server/site/templates.h"
#include "server/site/view_data.h"

namespace shelvex::host::site {

namespace {

// Every key a template section looks up is answered by each node, even when empty: a missing key
// would be looked up in the enclosing data instead.
//
// mstch copies a node each time a section enters it, and a map is copied whole, with everything in
// it; the grid's items and their fields are therefore objects, shared by pointer, whose values are
// made only when a template asks for them. They point into the page model, which outlives the
// rendering.
class FieldNode final : public mstch::object {
 public:
  // `select_url` and `link_text`: the grid's first column, which selects its item.
  explicit FieldNode(const Field& field, std::string select_url = {}, std::string link_text = {})
      : field_(field), select_url_(std::move(select_url)), link_text_(std::move(link_text)) {
    // Each key is bound to a member function that mstch calls when a template looks the key up, so
    // nothing is built for keys a template never uses.
    register_methods(this, {{"label", &FieldNode::Label},
                            {"text", &FieldNode::Text},
                            {"link", &FieldNode::Link},
                            {"select_url", &FieldNode::SelectUrl},
                            {"link_text", &FieldNode::LinkText}});
  }

 private:
  mstch::node Label() { return field_.label; }
  mstch::node Text() { return field_.text; }
  mstch::node Link() { return field_.link; }
  mstch::node SelectUrl() { return select_url_; }
  mstch::node LinkText() { return link_text_; }

  // A reference, not a copy: the Field must outlive every lookup made through this node.
  const Field& field_;
  std::string select_url_;
  std::string link_text_;
};

mstch::array FieldsData(const std::vector<Field>& fields) {
  mstch::array list;
  for (const Field& field : fields) list.emplace_back(std::make_shared<FieldNode>(field));
  return list;
}

class ItemNode final : public mstch::object {
 public:
  ItemNode(const ItemSummary& item, bool availability_column)
      : item_(item), availability_column_(availability_column) {
    register_methods(this, {{"name", &ItemNode::Name},
                            {"select_url", &ItemNode::SelectUrl},
                            {"cells", &ItemNode::Cells},
                            {"fields", &ItemNode::Fields},
                            {"has_fields", &ItemNode::HasFields},
                            {"cover_url", &ItemNode::CoverUrl},
                            {"selected", &ItemNode::Selected},
                            {"availability", &ItemNode::Availability},
                            {"availability_column", &ItemNode::AvailabilityColumn}});
  }

 private:
  mstch::node Name() { return item_.name; }
  mstch::node SelectUrl() { return item_.select_url; }
  // A new array is built on every lookup of "cells", one FieldNode per cell.
  mstch::node Cells() {
    mstch::array cells;
    for (std::size_t i = 0; i < item_.cells.size(); ++i) {
      // The first column selects the item; an empty one still needs a text to be a link.
      const Field& cell = item_.cells[i];
      // Only cell 0 gets the select URL; the others get an empty one. Every cell's link text falls
      // back to the item's name when its own text is empty, so cells {"", "2020"} give link texts
      // {name, "2020"}.
      cells.emplace_back(std::make_shared<FieldNode>(cell,
                                                     i == 0 ? item_.select_url : std::string(),
                                                     cell.text.empty() ? item_.name : cell.text));
    }
    return cells;
  }
  // Like Cells, this builds a fresh array of FieldNodes on each lookup.
  mstch::node Fields() { return FieldsData(item_.fields); }
  mstch::node HasFields() { return !item_.fields.empty(); }
  mstch::node CoverUrl() { return item_.cover_url; }
  mstch::node Selected() { return item_.selected; }
  mstch::node Availability() { return AvailabilityData(item_.availability); }
  // Kept per item so the key is answered inside the item's section rather than through the
  // enclosing data.
  mstch::node AvailabilityColumn() { return availability_column_; }

  const ItemSummary& item_;
  bool availability_column_;
};

mstch::node SelectedData(const std::optional<SelectedItem>& selected) {
  // False makes the template's "selected" section render nothing when no item is selected.
  if (!selected) return false;
  return mstch::map{{"name", selected->name},
                    {"fields", FieldsData(selected->fields)},
                    {"cover_url", selected->cover_url},
                    {"details_url", selected->details_url},
                    {"close_url", selected->close_url},
                    {"availability", AvailabilityData(selected->availability)},
                    {"reserve", ReserveData(selected->reserve)}};
}

}  // namespace

std::string RenderCataloguePage(const CataloguePage& page, const std::string& user) {
  mstch::map data = FrameData(page.frame);
  mstch::array categories;
  bool category_chosen = false;
  for (const CategoryChoice& category : page.categories) {
    // True once any category is marked current; it stays true for the rest of the loop.
    category_chosen = category_chosen || category.current;
    categories.emplace_back(mstch::map{{"id", std::to_string(category.id)},
                                       {"name", category.name},
                                       {"url", category.url},
                                       {"items", GroupedNumber(category.items)},
                                       {"current", category.current}});
  }
  mstch::array items;
  for (const ItemSummary& item : page.items) {
    // The availability column is shown only in the one-column layout, and only when availability
    // is on.
    items.emplace_back(std::make_shared<ItemNode>(item, page.one_column && page.availability));
  }
  const Pager& pager = page.pager;
  // std::map::insert keeps any key that FrameData has already set, so these values never replace
  // the frame's own.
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
               {"availability_column", page.one_column && page.availability},
               {"column_labels", Texts(page.column_labels)},
               {"items", items},
               {"has_pages", pager.pages > 1},
               {"page", GroupedNumber(pager.page)},
               {"pages", GroupedNumber(pager.pages)},
               {"first_item", GroupedNumber(pager.first_item)},
               {"last_item", GroupedNumber(pager.last_item)},
               {"previous_url", pager.previous_url},
               {"next_url", pager.next_url}});
  // "catalogue" names the template that RenderPage fills with `data`.
  return RenderPage("catalogue", data);
}

std::string RenderDetailsPage(const DetailsPage& page) {
  mstch::map data = FrameData(page.frame);
  // As above, insert leaves any key from the frame in place.
  data.insert({{"name", page.name},
               {"fields", FieldsData(page.fields)},
               {"has_fields", !page.fields.empty()},
               {"cover_url", page.cover_url},
               {"back_url", page.back_url},
               {"availability", AvailabilityData(page.availability)},
               {"reserve", ReserveData(page.reserve)}});
  return RenderPage("details", data);
}

std::string RenderMessagePage(const MessagePage& page) {
  mstch::map data = FrameData(page.frame);
  // The message page has only a heading and its paragraphs beyond the frame.
  data.insert({{"heading", page.heading}, {"paragraphs", Texts(page.paragraphs)}});
  return RenderPage("message", data);
}

}  // namespace shelvex::host::site
