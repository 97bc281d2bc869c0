#include "config/json_text.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace corvanto::config {
namespace {

struct DuplicateMember {
  std::string key;
};

struct Container {
  bool object = false;
  bool map = false;
  std::string last_key;
  std::set<std::string, std::less<>> keys;
};

}  // namespace

std::expected<nlohmann::json, std::string> parse_json(
    std::string_view text, std::initializer_list<std::string_view> maps) {
  std::vector<Container> open;
  auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      case E::object_start:
      case E::array_start: {
        Container c;
        c.object = event == E::object_start;
        c.map = c.object && !open.empty() && open.back().object &&
                std::find(maps.begin(), maps.end(), open.back().last_key) != maps.end();
        open.push_back(std::move(c));
        break;
      }
      case E::object_end:
      case E::array_end:
        open.pop_back();
        break;
      case E::key: {
        auto& c = open.back();
        c.last_key = parsed.get<std::string>();
        if (!c.map && !c.keys.insert(c.last_key).second) throw DuplicateMember{c.last_key};
        break;
      }
      case E::value:
        break;
    }
    return true;
  };
  try {
    return nlohmann::json::parse(text.begin(), text.end(), watch);
  } catch (const DuplicateMember& d) {
    return std::unexpected("duplicate field `" + d.key + "`");
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<nlohmann::json, std::string> parse_json_value(std::string_view text) {
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace corvanto::config
