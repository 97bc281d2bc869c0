#pragma once
// A skin the venue was served ("appearance.skinDocument"): its name, its colours and its pictures.
// The engine draws nothing with it; it is read here so that every window wears the same reading.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "records/codec.hpp"

namespace corvanto::config {

struct SkinColorsDoc {
  std::string brand_background;
  std::map<std::string, std::string> light, dark;
};
constexpr auto describe(records::Tag<SkinColorsDoc>) {
  using namespace records;
  using T = SkinColorsDoc;
  return record<T>("SkinColorsDoc", skip_unknown, field("brand-background", &T::brand_background),
                   field("light", &T::light), field("dark", &T::dark));
}

struct SkinDoc {
  std::string id;
  std::string product_name;
  std::optional<std::string> vendor, label, radius, chrome;
  SkinColorsDoc colors;
  std::map<std::string, std::string> assets;
};
constexpr auto describe(records::Tag<SkinDoc>) {
  using namespace records;
  using T = SkinDoc;
  return record<T>("SkinDoc", skip_unknown, field("id", &T::id), field("productName", &T::product_name),
                   field("vendor", &T::vendor).omit_none(), field("label", &T::label).omit_none(),
                   field("radius", &T::radius).omit_none(), field("chrome", &T::chrome).omit_none(),
                   field("colors", &T::colors), field("assets", &T::assets).defaulted());
}

// The skin as a window may wear it: nothing unless it names itself (a non-blank id and a product
// name), its brand background and, in both its light and dark palettes, a background, a text and a
// primary colour, each a text. Of the palettes and pictures only the texts are kept; a radius is
// only "none" and a chrome only "bevel". Whether a colour is one a window can paint is the
// window's to judge.
std::optional<SkinDoc> read_skin(std::string_view text);

}  // namespace corvanto::config
