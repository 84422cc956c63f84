#include "server/site/templates.h"

#include <map>
#include <mutex>

#include "server/site/html_text.h"
#include "server/site/internal/embedded_files.h"

namespace shelvex::host::site {

namespace {

std::string Template(std::string_view page) {
  return std::string(internal::EmbeddedFileContent("templates/" + std::string(page) + ".mustache"));
}

// mstch escapes through one process-wide function; ours also keeps bytes that are not UTF-8 and
// control characters out of the page.
void UseOurEscaping() {
  static std::once_flag once;
  std::call_once(once, [] {
    mstch::config::escape = [](const std::string& text) { return EscapeHtml(text); };
  });
}

}  // namespace

std::string RenderPage(std::string_view page, const mstch::map& data) {
  UseOurEscaping();
  static const std::string layout = Template("layout");
  static const std::string availability = Template("availability");
  static const std::string reserve = Template("reserve");
  const std::map<std::string, std::string> partials{
      {"content", Template(page)}, {"availability", availability}, {"reserve", reserve}};
  return mstch::render(layout, data, partials);
}

}  // namespace shelvex::host::site
