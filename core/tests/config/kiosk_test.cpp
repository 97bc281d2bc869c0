#include "config/kiosk.hpp"

#include "config/check.hpp"

#include "support/venue.hpp"
#include "util/log.hpp"

namespace corvanto::config {
namespace {

using support::VenueTest;
using Kiosk = VenueTest;
using Keys = std::vector<std::string>;

// A kiosk.collections document of `count` collections "c0", "c1", ..., each with a title.
std::string numbered_collections(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i)
    text += fmt::format(R"({}{{"id": "c{}", "title": {{"en": "C"}}}})", i ? "," : "", i);
  return text + "]";
}

TEST_F(Kiosk, DefaultsOfAVenueWithoutKioskSettings) {
  auto config = kiosk(conn()).value();
  EXPECT_EQ(config, KioskConfig{});
  EXPECT_EQ(
      records::to_text(config),
      R"({"enabled":false,"payment":"counter","orderTypes":["dine_in","take_away"],)"
      R"("sendAtConfirm":false,"maxOpenUnpaid":5,"idleSeconds":90,)"
      R"("idleWarning":{"enabled":true,"seconds":10},"attractText":{},"hours":[],)"
      R"("hidden":{"categories":[],"items":[]},"featured":[],"suggestions":[],"collections":[],)"
      R"("collectionsOnly":false,"displayScale":{"percent":100,"devices":{}},)"
      R"("screensaver":{"mode":"skin","overlay":"skin","imageSeconds":null},)"
      R"("idleImage":null,"tileSize":"large","firstLanguage":null})");
}

TEST_F(Kiosk, WrittenWithEveryMemberInOrder) {
  store("kiosk.hours", R"([{"day": 3, "open": "22:00", "close": "02:00"}])");
  store("kiosk.suggestions", R"([{"offer": ["a/1"], "title": {"en": "More?"}}])");
  store("kiosk.screensaver", R"({"imageSeconds": 30})");
  store("kiosk.firstLanguage", "de");
  auto text = records::to_text(kiosk(conn()).value());
  EXPECT_NE(text.find(R"("hours":[{"day":3,"openMinute":1320,"closeMinute":120}])"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("suggestions":[{"whenCategory":null,"offer":["a/1"],"timing":"checkout",)"
                      R"("title":{"en":"More?"}}])"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("screensaver":{"mode":"skin","overlay":"skin","imageSeconds":30})"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with(R"("tileSize":"large","firstLanguage":"de"})")) << text;
}

TEST_F(Kiosk, OrderTypesNarrowTheManualOnesAndNeverDeliver) {
  struct Case {
    std::optional<const char*> manual, own;
    Keys types;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {"dine_in", "take_away"}},
      {R"(["take_away"])", std::nullopt, {"take_away"}},
      {std::nullopt, R"(["delivery"])", {}},
      {std::nullopt, "[]", {"dine_in", "take_away"}},
      {R"(["take_away", "dine_in", "take_away"])", std::nullopt, {"dine_in", "take_away"}},
      {R"(["dine_in", 3])", R"(["take_away"])", {"take_away"}},
      {R"(["dine_in"])", R"(["take_away"])", {}},
      {"not json", R"(["dine_in", "bar"])", {"dine_in"}},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> manual, own;
    if (c.manual) manual = *c.manual;
    if (c.own) own = *c.own;
    store_or_erase("service.manualOrderTypes", manual);
    store_or_erase("kiosk.orderTypes", own);
    EXPECT_EQ(kiosk(conn()).value().order_types, c.types)
        << c.manual.value_or("absent") << " / " << c.own.value_or("absent");
  }
  EXPECT_EQ(stored_kinds(R"(["delivery", "take_away", "dine_in"])"),
            (Keys{"dine_in", "take_away", "delivery"}));
  EXPECT_EQ(stored_kinds(R"({"a": "dine_in"})"), std::nullopt);
}

TEST_F(Kiosk, SwitchesChoicesTextsAndNumbers) {
  store("kiosk.enabled", " true ");
  store("kiosk.sendAtConfirm", "True");
  store("kiosk.collectionsOnly", "true\n");
  store("kiosk.payment", "  kiosk\t");
  store("kiosk.tileSize", "Compact");
  store("kiosk.idleImage", "  media/abc.png ");
  store("kiosk.firstLanguage", "   ");
  store("kiosk.maxOpenUnpaid", " 3 ");
  store("kiosk.idleSeconds", "20");
  auto c = kiosk(conn()).value();
  EXPECT_TRUE(c.enabled);
  EXPECT_FALSE(c.send_at_confirm);
  EXPECT_TRUE(c.collections_only);
  EXPECT_EQ(c.payment, "kiosk");
  EXPECT_EQ(c.tile_size, "large");
  EXPECT_EQ(c.idle_image, "media/abc.png");
  EXPECT_EQ(c.first_language, std::nullopt);
  EXPECT_EQ(c.max_open_unpaid, 3);
  EXPECT_EQ(c.idle_seconds, 20);

  store("kiosk.payment", "Kiosk");
  store("kiosk.tileSize", "compact");
  const std::pair<const char*, std::int64_t> unpaid[] = {
      {"0", 5}, {"3.5", 5}, {"-2", 5}, {"1", 1}, {"+7", 7}};
  for (auto [stored, n] : unpaid) {
    store("kiosk.maxOpenUnpaid", stored);
    EXPECT_EQ(kiosk(conn()).value().max_open_unpaid, n) << stored;
  }
  store("kiosk.idleSeconds", "19");
  c = kiosk(conn()).value();
  EXPECT_EQ(c.idle_seconds, 90) << "below the minimum gives the default, not the minimum";
  EXPECT_EQ(c.payment, "counter");
  EXPECT_EQ(c.tile_size, "compact");
}

TEST(KioskHoursReader, KeepsOnlyUsableEntries) {
  auto hours = parse_kiosk_hours(R"([
      {"day": 0, "open": "09:00", "close": "17:00"},
      {"day": 7, "open": "09:00", "close": "17:00"},
      {"day": 1, "open": "9:00", "close": "17:00"},
      {"day": 2, "open": "10:00", "close": "10:00"},
      {"day": 3, "open": "22:00", "close": "02:00"},
      {"day": 4, "open": "+9:05", "close": "23:59"},
      {"day": -1, "open": "09:00", "close": "17:00"},
      {"day": 1.0, "open": "09:00", "close": "17:00"},
      {"day": 5, "open": "24:00", "close": "01:00"},
      {"day": 5, "open": "09:60", "close": "01:00"},
      {"day": 6, "open": "08:00", "close": "12:00"},
      {"day": 6, "open": "08:00", "close": "12:00"}])");
  EXPECT_EQ(hours,
            (std::vector<KioskHours>{
                {0, 540, 1020}, {3, 1320, 120}, {4, 545, 1439}, {6, 480, 720}, {6, 480, 720}}));
  EXPECT_TRUE(parse_kiosk_hours(R"({"day": 0})").empty());
  EXPECT_TRUE(parse_kiosk_hours(std::nullopt).empty());
}

TEST(KioskMenuReader, FeaturedHiddenAndSuggestions) {
  auto menu = parse_kiosk_menu(
      R"({"categories": ["acme/drinks", "bad"], "items": [" acme/i9 "]})",
      R"(["a/1", "a/1", "a/2", "a/3", "a/4", "a/5", "a/6", "a/7", "a/8", "a/9"])",
      R"([{"offer": ["a/1", "a/2", "a/3", "a/4", "a/5"], "whenCategory": " a/drinks ", "timing": "after_add",
           "title": {"en": " Also? ", "de": "   ", "fr": 3}},
          {"offer": ["bad", "/x"], "timing": "checkout"},
          {"offer": ["a/1"], "whenCategory": "drinks", "timing": " after_add"},
          {"offer": ["a/2"], "whenCategory": "collection:summer"},
          "not an object"])");
  EXPECT_EQ(menu.hidden.categories, Keys{"acme/drinks"});
  EXPECT_EQ(menu.hidden.items, Keys{"acme/i9"});
  EXPECT_EQ(menu.featured, (Keys{"a/1", "a/2", "a/3", "a/4", "a/5", "a/6", "a/7", "a/8"}));
  ASSERT_EQ(menu.suggestions.size(), 3u);
  EXPECT_EQ(menu.suggestions[0].offer, (Keys{"a/1", "a/2", "a/3"}));
  EXPECT_EQ(menu.suggestions[0].when_category, "a/drinks");
  EXPECT_EQ(menu.suggestions[0].timing, "after_add");
  EXPECT_EQ(menu.suggestions[0].title, (KioskText{{"en", "Also?"}}));
  EXPECT_EQ(menu.suggestions[1].when_category, std::nullopt);
  EXPECT_EQ(menu.suggestions[1].timing, "checkout");
  EXPECT_EQ(menu.suggestions[2].when_category, "collection:summer");

  auto ten = parse_kiosk_menu(
      {}, R"(["a/0", "a/1", "a/2", "a/3", "a/4", "a/5", "a/6", "a/7", "a/8", "a/9"])", {});
  EXPECT_EQ(ten.featured.size(), 8u);
  EXPECT_EQ(ten.featured.back(), "a/7");
}

TEST(KioskCollectionsReader, IdsTitlesItemsAndLimits) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += fmt::format("{}\"b/{}\"", i ? "," : "", i);
  auto collections = parse_kiosk_collections(fmt::format(R"([
      {{"id": "has space", "title": {{"en": "A"}}}},
      {{"id": "{}", "title": {{"en": "Long"}}}},
      {{"id": "dup", "title": {{}}}},
      {{"id": " dup ", "title": {{"en": "Second"}}}},
      {{"id": "big", "title": {{"en": "Big", "de": "Groß"}}, "items": [{}]}},
      {{"id": "empty-ok_1", "title": {{"en": "Empty"}}}}])",
                                                         std::string(65, 'x'), forty));
  ASSERT_EQ(collections.size(), 2u);
  EXPECT_EQ(collections[0].id, "big");
  EXPECT_EQ(collections[0].items.size(), 32u);
  EXPECT_EQ(collections[0].title, (KioskText{{"de", "Groß"}, {"en", "Big"}}));
  EXPECT_EQ(collections[1].id, "empty-ok_1");
  EXPECT_TRUE(collections[1].items.empty());

  auto kept = parse_kiosk_collections(numbered_collections(11));
  ASSERT_EQ(kept.size(), 8u);
  EXPECT_EQ(kept.back().id, "c7");
  EXPECT_EQ(parse_kiosk_collections(std::string(R"([{"id": ")") + std::string(64, 'y') +
                                    R"(", "title": {"en": "ok"}}])")
                .size(),
            1u);
}

TEST(KioskSmallDocuments, IdleWarningDisplayScaleScreensaverAttract) {
  EXPECT_EQ(parse_kiosk_idle_warning(R"({"enabled": false, "seconds": 30})"),
            (KioskIdleWarning{false, 30}));
  EXPECT_EQ(parse_kiosk_idle_warning(R"({"enabled": "no", "seconds": 61})"),
            (KioskIdleWarning{true, 10}));
  EXPECT_EQ(parse_kiosk_idle_warning(R"({"seconds": 5.0})"), (KioskIdleWarning{true, 10}));
  EXPECT_EQ(parse_kiosk_idle_warning("[]"), KioskIdleWarning{});
  EXPECT_EQ(parse_kiosk_idle_warning(R"({"seconds": 20, "seconds": 30})"),
            (KioskIdleWarning{true, 30}))
      << "a member given twice keeps the later value";

  auto scale = parse_kiosk_display_scale(R"({"percent": 80, "devices": {"k2": 80, "k1": 125}})");
  EXPECT_EQ(scale.percent, 100u);
  EXPECT_EQ(scale.devices, (std::map<std::string, std::uint32_t>{{"k1", 125}}));
  EXPECT_EQ(parse_kiosk_display_scale(R"({"percent": 67})").percent, 67u);

  EXPECT_EQ(
      parse_kiosk_screensaver(R"({"mode": "Still", "overlay": "minimal", "imageSeconds": 2})"),
      (KioskScreensaverSettings{"skin", "minimal", std::nullopt}));
  EXPECT_EQ(parse_kiosk_screensaver(R"({"mode": "off", "overlay": "full", "imageSeconds": 120})"),
            (KioskScreensaverSettings{"off", "full", 120}));

  EXPECT_EQ(parse_kiosk_attract_text(R"({"en": " Welcome ", "de": " ", "fr": null})"),
            (KioskText{{"en", " Welcome "}}));
  EXPECT_TRUE(parse_kiosk_attract_text(R"(["Welcome"])").empty());
}

TEST(KioskDocumentsOnSave, RefusalsSayWhatIsWrong) {
  const struct {
    const char* key;
    std::string text;
    const char* refusal;
  } cases[] = {
      {"kiosk.collections", numbered_collections(9), "kiosk.collections holds more than 8 collections"},
      {"kiosk.collections", R"({"id": "c", "title": {"en": "C"}})",
       "kiosk.collections is a JSON array"},
      {"kiosk.idleWarning", R"({"enabled": "no"})",
       "kiosk.idleWarning enabled is not true or false"},
      {"kiosk.screensaver", R"({"overlay": "Full"})",
       "kiosk.screensaver overlay \"Full\" is not \"skin\", \"full\" or \"minimal\""},
      {"kiosk.displayScale", R"({"devices": {"k1": 90, "k2": 80}})",
       "kiosk.displayScale device \"k2\": 80 is not one of 50, 67, 75, 90, 100, 110, 125, 150"},
  };
  for (const auto& c : cases) {
    auto checked = check_document(c.key, c.text);
    EXPECT_EQ(checked ? "<accepted>" : checked.error(), c.refusal) << c.key << " = " << c.text;
  }
}

TEST(KioskConfigHides, ItemsAndSectionsOfItsBrand) {
  KioskConfig c;
  c.hidden.items = {"acme/i1"};
  c.hidden.categories = {"acme/desserts"};
  const std::vector<std::string> chain{"menu", "desserts"};
  EXPECT_TRUE(c.hides("acme", "i1", {}));
  EXPECT_TRUE(c.hides("acme", "i2", chain));
  EXPECT_FALSE(c.hides("acme", "i2", std::vector<std::string>{"menu"}));
  EXPECT_FALSE(c.hides("other", "i1", chain));
  EXPECT_FALSE(c.hides("Acme", "i1", {}));
}

TEST_F(Kiosk, NothingIsLoggedAndErrorsPassUp) {
  util::LogCapture capture;
  for (const char* key :
       {"kiosk.hidden", "kiosk.featured", "kiosk.suggestions", "kiosk.attractText",
        "kiosk.idleWarning", "kiosk.hours", "kiosk.collections", "kiosk.displayScale",
        "kiosk.screensaver", "kiosk.orderTypes"})
    store(key, "{not json");
  EXPECT_TRUE(kiosk(conn()));
  EXPECT_TRUE(capture.lines().empty());
  break_settings();
  EXPECT_FALSE(kiosk(conn()));
}

}  // namespace
}  // namespace corvanto::config
