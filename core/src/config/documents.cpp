#include "config/documents.hpp"

#include "config/check.hpp"
#include "config/document.hpp"

namespace corvanto::config {

bool is_setting_document(std::string_view key) {
  bool listed = false;
  each_setting_document([&]<class V>(std::string_view k) { listed = listed || k == key; });
  return listed;
}

Read<std::optional<records::Json>> read_setting_document(SQLite::Database& db, std::string_view key) {
  auto text = TRY(value(db, key));
  std::optional<records::Json> answer;
  if (!text) return answer;
  // The reader's own verdict first: it holds rules (names, dates, gates) beyond the record's form.
  if (auto whole = reads_whole(key, *text); !whole) {
    log_unparsable(key, whole.error());
    return answer;
  }
  each_setting_document([&]<class V>(std::string_view k) {
    if (k != key) return;
    if (auto read = records::read_text<V>(*text)) answer = records::to_json(*read);
  });
  return answer;
}

}  // namespace corvanto::config
