/*
 * Reads a served skin from JSON text, all or nothing for what a window cannot do without and
 * leniently for the rest. read_skin checks the names first and the colours next, returning nothing
 * at the first gap. Only then does it fill in the optional members, where an unusable value is
 * simply left out.
 */
#include "config/appearance.hpp"

#include "config/text.hpp"
#include "records/json_text.hpp"

namespace corvanto::config {
namespace {

using Json = records::Json;

std::optional<std::string> skin_text(const Json& from, const char* name) {
  auto it = from.find(name);
  if (it == from.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Members that are not texts are dropped without an error, so one odd entry does not cost the
// whole map.
std::map<std::string, std::string> skin_texts(const Json& from) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : from.items())
    if (value.is_string()) out.emplace(name, value.get<std::string>());
  return out;
}

// A palette holds at least what a screen needs to be read.
std::optional<std::map<std::string, std::string>> skin_palette(const Json& colors, const char* theme) {
  auto it = colors.find(theme);
  if (it == colors.end() || !it->is_object()) return std::nullopt;
  auto texts = skin_texts(*it);
  // Looks at the filtered texts, not the raw object, so a needed colour stored as a number counts
  // as missing and the palette is refused.
  for (const char* needed : {"background", "text", "primary"})
    if (!texts.contains(needed)) return std::nullopt;
  return texts;
}

}  // namespace

std::optional<SkinDoc> read_skin(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& doc = *parsed;
  SkinDoc skin;
  auto id = skin_text(doc, "id");
  auto product = skin_text(doc, "productName");
  // The trim only tests for a blank id. The id is stored below as written, with any surrounding
  // blanks.
  if (!id || trim(*id).empty() || !product || product->empty()) return std::nullopt;
  skin.id = *id;
  skin.product_name = *product;
  auto colors = doc.find("colors");
  if (colors == doc.end() || !colors->is_object()) return std::nullopt;
  auto brand = skin_text(*colors, "brand-background");
  auto light = skin_palette(*colors, "light");
  auto dark = skin_palette(*colors, "dark");
  if (!brand || !light || !dark) return std::nullopt;
  // Both palettes are moved out here, so light and dark must not be read after this line.
  skin.colors = {*brand, std::move(*light), std::move(*dark)};
  skin.vendor = skin_text(doc, "vendor");
  skin.label = skin_text(doc, "label");
  // Any other radius, and likewise any other chrome, leaves the member unset and does not refuse
  // the skin.
  if (skin_text(doc, "radius") == "none") skin.radius = "none";
  if (skin_text(doc, "chrome") == "bevel") skin.chrome = "bevel";
  if (auto assets = doc.find("assets"); assets != doc.end() && assets->is_object()) skin.assets = skin_texts(*assets);
  return skin;
}

}  // namespace corvanto::config
