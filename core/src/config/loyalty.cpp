/*
 * Reads the stored loyalty programmes so that a bad reward, tier or programme costs only itself,
 * and answers whether a customer group exists and whether loyalty is on. The stored text is first
 * taken loosely as raw JSON values, then readable_program prunes and reads each one. The settings
 * reader and the strict parser share that path but treat a noted fault differently: the reader
 * hands over what is left, the parser refuses the document. The reader also remembers its last
 * faultless result on each thread.
 */
#include "config/loyalty.hpp"
#include "config/rows.hpp"

#include <algorithm>

#include "config/document.hpp"
#include "config/documents.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::config {

// The stored "loyalty.programs" document: an object whose `programs` is a list of any values.
struct LoosePrograms {
  // Kept as raw JSON so that each programme can be read, and can fail, on its own.
  std::vector<records::Json> programs;
};
constexpr auto describe(records::Tag<LoosePrograms>) {
  using namespace records;
  return record<LoosePrograms>("Loose", skip_unknown,
                               field("programs", &LoosePrograms::programs).defaulted());
}

namespace {

using Json = records::Json;

auto loyalty_logger() { return util::logger("corvanto_pos_core::config"); }

// Removes the elements of `member` (when it is an array) that do not read as T.
template <class T>
void clean(Json& program, std::string_view member, std::string_view noun, const std::string& name,
           Faults* faults) {
  auto it = program.find(member);
  if (it == program.end() || !it->is_array()) return;
  Json kept = Json::array();
  for (auto& element : *it) {
    auto read = records::read<T>(element);
    if (read) {
      // The stored JSON is kept rather than the value just read, because the pruned programme is
      // read as a whole afterwards. Of three rewards with an unreadable second one, the first and
      // third stay in their order.
      kept.push_back(std::move(element));
      continue;
    }
    if (faults)
      note(faults, "loyalty program {}: a {} cannot be read ({})", name, noun,
           read.error().with_path());
    else
      loyalty_logger()->warn("loyalty program {}: a {} this build cannot read is left out",
                             util::log_safe(name), noun);
  }
  *it = std::move(kept);
}

std::expected<std::vector<Json>, std::string> loose_programs(std::string_view text) {
  auto doc = TRY(read_document_text<LoosePrograms>(text));
  return std::move(doc.programs);
}

}  // namespace

std::optional<LoyaltyProgram> readable_program(const Json& stored, Faults* faults) {
  auto id = stored.is_object() ? stored.find("id") : stored.end();
  // The name serves only the messages. A value that is not an object, or whose id is not a text,
  // is called "?" there.
  std::string name = id != stored.end() && id->is_string() ? id->get<std::string>() : "?";
  // Pruning works on a copy: loyalty_programs may go over the same element twice, and the second
  // pass must find the bad rewards and tiers still in place to warn of them.
  Json program = stored;
  if (program.is_object()) {
    clean<LoyaltyReward>(program, "rewards", "reward", name, faults);
    clean<LoyaltyTier>(program, "tiers", "tier", name, faults);
  }
  auto read = records::read<LoyaltyProgram>(std::move(program));
  if (!read) {
    if (faults)
      note(faults, "loyalty program {} cannot be read ({})", name, read.error().with_path());
    else
      loyalty_logger()->warn("loyalty program {} is left out: this build cannot read it ({})",
                             util::log_safe(name), util::log_safe(read.error().text()));
    return std::nullopt;
  }
  return std::move(*read);
}

Read<std::vector<LoyaltyProgram>> loyalty_programs(SQLite::Database& db) {
  const auto text = TRY(value(db, row::loyalty_programs.key));
  std::vector<LoyaltyProgram> programs;
  if (!text) return programs;
  // Read at every close of a member's order: the programmes of the last document that read
  // without a fault are kept for its text (per thread, so no lock is taken).
  thread_local std::optional<std::string> kept_text;
  thread_local std::vector<LoyaltyProgram> kept;
  // The whole text is compared, so an edited setting misses and is read anew, with no need to be
  // told of the write.
  if (kept_text == *text) return kept;
  auto stored = loose_programs(*text);
  if (!stored) {
    log_unparsable(row::loyalty_programs.key, stored.error());
    return programs;
  }
  // With a sink, readable_program notes faults instead of logging them, so this first pass is
  // silent.
  Faults faults;
  for (const auto& element : *stored)
    if (auto program = readable_program(element, &faults)) programs.push_back(std::move(*program));
  // A document with a fault is never kept, so it is read twice on every call and its warnings are
  // logged each time.
  if (!faults.first()) {
    kept_text = *text;
    kept = programs;
    return programs;
  }
  // Read again for the warnings of what is left out.
  programs.clear();
  for (const auto& element : *stored)
    if (auto program = readable_program(element)) programs.push_back(std::move(*program));
  return programs;
}

std::expected<std::vector<LoyaltyProgram>, std::string> parse_loyalty_programs(
    std::string_view text) {
  auto stored = TRY(loose_programs(text));
  std::vector<LoyaltyProgram> programs;
  Faults faults;
  for (const auto& element : stored)
    if (auto program = readable_program(element, &faults)) programs.push_back(std::move(*program));
  // Only the first fault is returned, even when several elements were left out.
  if (faults.first()) return std::unexpected(*faults.first());
  return programs;
}

std::expected<std::vector<std::string>, std::string> parse_customer_groups(std::string_view text) {
  auto doc = TRY(read_document_text<CustomerGroupsDoc>(text));
  std::vector<std::string> ids;
  for (auto& group : doc.groups) ids.push_back(std::move(group.id));
  return ids;
}

Read<bool> customer_group_exists(SQLite::Database& db, std::string_view group_id) {
  auto groups = TRY(read_document(db, row::customers_groups.key, parse_customer_groups));
  // When the read yields no list, no group exists. Ids must match exactly, without trimming.
  return groups && std::find(groups->begin(), groups->end(), group_id) != groups->end();
}

Read<bool> loyalty_on(SQLite::Database& db) {
  // Module switches, exact: only a switch written cleanly turns on what touches balances.
  if (!TRY(module_on(db, row::loyalty_enabled.key))) return false;
  return module_on(db, row::customers_enabled.key);
}

}  // namespace corvanto::config
