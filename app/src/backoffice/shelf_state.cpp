// The state of the venue's shelf-label connections as the master knows it, put to the back office.
#include "backoffice/feed_run.hpp"

namespace corvanto::app::backoffice {

namespace feed_run {
namespace {

// --- the shelf-label state ----------------------------------------------------------------------

std::string cut(std::string text, std::size_t most) {
  if (text.size() <= most) return text;
  std::size_t at = most;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.resize(at);
  return text;
}

// The state of the venue's label connections as this master knows it: each connection with its
// system, and each bound label with its code, what it shows and its standing as the master's
// label service last published it.
Json shelf_state(AppState& state) {
  const Json connections_setting = [&] {
    auto text = setting_text(state, corvanto::config::row::shelf_labels_connections.key);
    return text ? Json::parse(*text, nullptr, false) : Json::array();
  }();
  const Json bindings = query_json(state, [](SQLite::Database& c, util::Instant) { return queries::shelf_label_bindings(c); },
                                   "the shelf labels could not be read");
  std::map<std::pair<std::string, std::string>, Json> standing;
  std::optional<std::string> published_at;
  on_master(state, [&](engine::Engine& engine) {
    if (auto s = engine.live().labels_standing()) {
      published_at = s->at;
      for (const auto& row : s->labels) standing[{row.connection_id, row.code}] = records::to_json(row);
    }
    return true;
  });
  Json connections = Json::array();
  for (const Json& c : items_of(connections_setting)) {
    if (connections.size() == kShelfConnections) break;
    if (!field(c, "id").is_string()) continue;
    const std::string id = c["id"].get<std::string>();
    Json labels = Json::array();
    std::size_t offline = 0;
    std::optional<std::string> offline_since;
    for (const Json& b : items_of(bindings)) {
      if (field(b, "connectionId") != id) continue;
      if (labels.size() == kShelfLabels) break;
      const std::string code = text_of(field(b, "code"));
      const auto st = standing.find({id, code});
      const std::string state_text = st == standing.end() ? "unknown" : text_of(field(st->second, "state"));
      if (state_text == "offline") {
        ++offline;
        const std::string since = text_of(field(st->second, "since"));
        if (!since.empty() && (!offline_since || since < *offline_since)) offline_since = since;
      }
      Json items = Json::array({{{"brand", cut(text_of(field(b, "brand")), 64)}, {"itemId", cut(text_of(field(b, "itemId")), 128)}}});
      if (const Json& second = field(b, "second"); second.is_object())
        items.push_back({{"brand", cut(text_of(field(second, "brand")), 64)}, {"itemId", cut(text_of(field(second, "itemId")), 128)}});
      labels.push_back({{"code", cut(code, 64)},
                        {"standing", cut(state_text, 32)},
                        {"health", nullptr},
                        {"model", nullptr},
                        {"pushesThisMonth", nullptr},
                        {"items", items},
                        {"stockLocation", nullptr},
                        {"layoutId", field(b, "layoutId").is_string() ? Json(cut(b["layoutId"].get<std::string>(), 64)) : Json()}});
    }
    // A connection none of whose labels answers has a problem; one label down is that label's.
    const bool down = !labels.empty() && offline == labels.size();
    connections.push_back({{"id", cut(id, 128)},
                           {"system", cut(text_of(field(c, "type")), 32)},
                           {"working", !down},
                           {"problem", down ? Json("no label answers") : Json()},
                           {"since", down && offline_since ? Json(*offline_since) : Json()},
                           {"labels", labels}});
  }
  return connections;
}


}  // namespace
}  // namespace feed_run

std::optional<FeedRun> push_shelf_label_state(AppState& state) {
  using namespace feed_run;
  const auto on = read_switches(state);
  if (!on) return std::nullopt;
  const Marks marks(state);
  if (!on->shelf_labels) {
    marks.remove("sync_shelf_labels_sent");
    return std::nullopt;
  }
  std::lock_guard once(feed_mutex("shelf labels"));
  Run run(state, on->pairing, "shelf labels");
  return reported(run.finish([&](Run& r) {
    const Json connections = shelf_state(state);
    const std::string key = util::sha256_hex(connections.dump());
    const Json sent = marks.get("sync_shelf_labels_sent");
    if (field(sent, "key") == key && now_ms() - number_of(field(sent, "at")) < kShelfResendMs) return;
    const Answered outcome = push_outcome(r.send("PUT", "/v2/shelf-labels/state", Json{{"revision", now_ms()}, {"connections", connections}}));
    if (outcome.kind != AnswerKind::Ok) {
      feed_log()->info("[sync] shelf labels: {} — {}", outcome.kind == AnswerKind::Retryable ? "retryable" : "refused", outcome.reason);
      if (outcome.kind == AnswerKind::Retryable) throw Stop{true, outcome.reason};
      ++r.counts().refused;
      return;
    }
    ++r.counts().sent;
    marks.set("sync_shelf_labels_sent", Json{{"key", key}, {"at", now_ms()}});
  }));
}

}  // namespace corvanto::app::backoffice
