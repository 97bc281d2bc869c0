#include "replica/snapshot_rows.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "records/json_text.hpp"

namespace corvanto::replica::rows {

namespace {

using records::Json;

void set_unsigned(Member& m, std::uint64_t u) {
  if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    m.kind = Member::Kind::integer;
    m.integer = static_cast<std::int64_t>(u);
  } else {
    m.kind = Member::Kind::real;
    m.real = static_cast<double>(u);
  }
}

void set_value(Member& m, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: m.kind = Member::Kind::null; break;
    case Json::value_t::boolean:
      m.kind = Member::Kind::integer;
      m.integer = value.get<bool>() ? 1 : 0;
      break;
    case Json::value_t::number_integer:
      m.kind = Member::Kind::integer;
      m.integer = value.get<std::int64_t>();
      break;
    case Json::value_t::number_unsigned: set_unsigned(m, value.get<std::uint64_t>()); break;
    case Json::value_t::number_float:
      m.kind = Member::Kind::real;
      m.real = value.get<double>();
      break;
    case Json::value_t::string:
      m.kind = Member::Kind::text;
      m.text = value.get_ref<const std::string&>();
      break;
    default:
      m.kind = Member::Kind::text;
      m.text = records::write_text(value);
      break;
  }
}

// The SAX side of `stream_body`. Values nobody asked for are skipped by depth; a row's members
// that are arrays or objects are built as small trees and kept as their text.
class BodyReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  BodyReader(TableWriter& writer, const std::function<bool(std::string_view)>& take) : writer_(writer), take_(take) {}

  // A row's own members, the bulk of a body, go straight into the row; anything else through a
  // JSON value.
  bool null() {
    if (plain_member()) {
      row_[used_ - 1].kind = Member::Kind::null;
      return true;
    }
    return scalar(Json(nullptr));
  }
  bool boolean(bool b) {
    if (plain_member()) {
      Member& m = row_[used_ - 1];
      m.kind = Member::Kind::integer;
      m.integer = b ? 1 : 0;
      return true;
    }
    return scalar(Json(b));
  }
  bool number_integer(number_integer_t n) {
    if (plain_member()) {
      Member& m = row_[used_ - 1];
      m.kind = Member::Kind::integer;
      m.integer = n;
      return true;
    }
    return scalar(Json(n));
  }
  bool number_unsigned(number_unsigned_t n) {
    if (plain_member()) {
      set_unsigned(row_[used_ - 1], n);
      return true;
    }
    return scalar(Json(n));
  }
  bool number_float(number_float_t n, const string_t&) {
    if (plain_member()) {
      Member& m = row_[used_ - 1];
      m.kind = Member::Kind::real;
      m.real = n;
      return true;
    }
    return scalar(Json(n));
  }
  bool string(string_t& s) {
    if (plain_member()) {
      Member& m = row_[used_ - 1];
      m.kind = Member::Kind::text;
      m.text.swap(s);
      return true;
    }
    return scalar(Json(std::move(s)));
  }
  bool binary(binary_t&) { return fail("a snapshot holds no binary values"); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    if (skip_ > 0) return true;
    if (!nest_.empty()) {
      nest_keys_.back() = std::move(k);
      return true;
    }
    switch (at_) {
      case At::top:
        top_key_ = std::move(k);
        ignore_ = top_key_ != "epoch" && top_key_ != "seq" && top_key_ != "tables";
        return true;
      case At::tables:
        table_ = std::move(k);
        ignore_ = !take_(table_);
        return true;
      case At::row: next().key = std::move(k); return true;
      default: return fail("a key out of place");
    }
  }

  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception& e) {
    if (!fault_) fault_ = BodyFault{false, fmt::format("at byte {}: {}", at, e.what())};
    return false;
  }

  std::optional<BodyFault> fault_;
  std::optional<std::int64_t> epoch_, seq_;
  bool tables_seen_ = false;

 private:
  enum class At { start, top, tables, rows, row, done };

  bool fail(std::string text, bool bad_row = false) {
    if (!fault_) fault_ = BodyFault{bad_row, std::move(text)};
    return false;
  }

  bool plain_member() const { return at_ == At::row && skip_ == 0 && !ignore_ && nest_.empty(); }

  Member& next() {
    if (used_ == row_.size()) row_.emplace_back();
    return row_[used_++];
  }

  // Into the innermost tree under construction: an array takes it at its end, an object under the
  // key last read.
  void into_nest(Json value) {
    Json& parent = nest_.back();
    if (parent.is_array())
      parent.push_back(std::move(value));
    else
      parent[nest_keys_.back()] = std::move(value);
  }

  bool scalar(Json value) {
    if (skip_ > 0) return true;
    if (ignore_) {
      ignore_ = false;
      return true;
    }
    if (!nest_.empty()) {
      into_nest(std::move(value));
      return true;
    }
    switch (at_) {
      case At::top:
        if (top_key_ == "tables") return fail("tables: not an object");
        if (value.is_number_integer() && (value.is_number_unsigned() ? value.get<std::uint64_t>() <=
                                                                           static_cast<std::uint64_t>(
                                                                               std::numeric_limits<std::int64_t>::max())
                                                                     : true)) {
          (top_key_ == "epoch" ? epoch_ : seq_) = value.get<std::int64_t>();
          return true;
        }
        return fail(top_key_ + ": not an integer");
      case At::tables: return true;  // a listed table that is not an array is skipped
      case At::rows: return fail(table_ + ": row is not an object", true);
      case At::row: {
        // The key was taken by `next()` in `key`.
        set_value(row_[used_ - 1], value);
        return true;
      }
      default: return fail("the snapshot is not an object");
    }
  }

  bool open(bool object) {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    if (ignore_) {
      ignore_ = false;
      skip_ = 1;
      return true;
    }
    if (!nest_.empty() || at_ == At::row) {
      nest_.push_back(object ? Json::object() : Json::array());
      nest_keys_.emplace_back();
      return true;
    }
    switch (at_) {
      case At::start:
        if (!object) return fail("the snapshot is not an object");
        at_ = At::top;
        return true;
      case At::top:
        if (top_key_ != "tables") return fail(top_key_ + ": not an integer");
        if (!object) return fail("tables: not an object");
        tables_seen_ = true;
        at_ = At::tables;
        return true;
      case At::tables:
        if (object) {  // a listed table that is not an array is skipped
          skip_ = 1;
          return true;
        }
        writer_.begin(table_);
        at_ = At::rows;
        return true;
      case At::rows:
        if (!object) return fail(table_ + ": row is not an object", true);
        used_ = 0;
        at_ = At::row;
        return true;
      default: return fail("more than one value");
    }
  }

  bool close() {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    if (!nest_.empty()) {
      Json done = std::move(nest_.back());
      nest_.pop_back();
      nest_keys_.pop_back();
      if (!nest_.empty()) {
        into_nest(std::move(done));
      } else {
        Member& m = row_[used_ - 1];
        m.kind = Member::Kind::text;
        m.text = records::write_text(done);
      }
      return true;
    }
    switch (at_) {
      case At::row:
        writer_.write(std::span(row_.data(), used_));
        at_ = At::rows;
        return true;
      case At::rows: at_ = At::tables; return true;
      case At::tables: at_ = At::top; return true;
      case At::top: at_ = At::done; return true;
      default: return fail("an unmatched close");
    }
  }

  TableWriter& writer_;
  const std::function<bool(std::string_view)>& take_;
  At at_ = At::start;
  int skip_ = 0;
  bool ignore_ = false;
  std::string top_key_, table_;
  std::vector<Member> row_;
  std::size_t used_ = 0;
  std::vector<Json> nest_;
  std::vector<std::string> nest_keys_;
};

}  // namespace

void members_of(const Json& row, std::vector<Member>& out) {
  out.resize(row.size());
  std::size_t i = 0;
  for (auto it = row.begin(); it != row.end(); ++it, ++i) {
    out[i].key = it.key();
    set_value(out[i], it.value());
  }
}

void TableWriter::begin(std::string_view table) {
  if (table == table_) return;
  table_ = std::string(table);
  statement_ = nullptr;
  shape_.clear();
  statements_.clear();
  columns_.clear();
  // The table name is one of the fixed list, never outside input.
  SQLite::Statement st(conn_, fmt::format("SELECT name FROM pragma_table_info('{}')", table));
  while (st.executeStep()) columns_.push_back(st.getColumn(0).getString());
  std::ranges::sort(columns_);
}

SQLite::Statement* TableWriter::prepare_for(std::span<Member> row) {
  picks_.clear();
  for (std::size_t i = 0; i < row.size(); ++i)
    if (std::ranges::binary_search(columns_, row[i].key)) picks_.push_back(i);
  if (picks_.empty()) return nullptr;
  std::ranges::stable_sort(picks_, {}, [&](std::size_t i) -> const std::string& { return row[i].key; });
  // A key given twice keeps its last value, as a parsed object would.
  std::size_t out = 0;
  for (std::size_t i = 0; i < picks_.size(); ++i) {
    if (i + 1 < picks_.size() && row[picks_[i + 1]].key == row[picks_[i]].key) continue;
    picks_[out++] = picks_[i];
  }
  picks_.resize(out);
  std::string names;
  std::string marks;
  for (std::size_t i = 0; i < picks_.size(); ++i) {
    if (i) names += ", ";
    names += row[picks_[i]].key;
    marks += fmt::format("{}?{}", i ? ", " : "", i + 1);
  }
  auto found = statements_.find(names);
  if (found == statements_.end())
    // Column names are local column names, matched exactly above.
    found = statements_
                .emplace(names, std::make_unique<SQLite::Statement>(
                                    conn_, fmt::format("INSERT INTO {} ({}) VALUES ({})", table_, names, marks)))
                .first;
  return found->second.get();
}

void TableWriter::write(std::span<Member> row) {
  // Rows of one table nearly always carry the same keys in the same order: then the members kept
  // and the statement are those of the row before.
  bool same = shape_.size() == row.size() && statement_ != nullptr;
  for (std::size_t i = 0; same && i < row.size(); ++i) same = shape_[i] == row[i].key;
  if (!same) {
    shape_.clear();
    for (const auto& m : row) shape_.push_back(m.key);
    statement_ = prepare_for(row);
  }
  if (statement_ == nullptr) return;
  kept_.clear();
  for (auto i : picks_) kept_.push_back(&row[i]);
  SQLite::Statement& st = *statement_;
  st.reset();
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    const int at = static_cast<int>(i + 1);
    const Member& m = *kept_[i];
    switch (m.kind) {
      case Member::Kind::null: st.bind(at); break;
      case Member::Kind::integer: st.bind(at, m.integer); break;
      case Member::Kind::real: st.bind(at, m.real); break;
      case Member::Kind::text: st.bindNoCopy(at, m.text); break;
    }
  }
  st.exec();
}

std::expected<std::pair<std::int64_t, std::int64_t>, BodyFault> stream_body(
    std::istream& in, TableWriter& writer, const std::function<bool(std::string_view)>& take) {
  BodyReader reader(writer, take);
  const bool whole = Json::sax_parse(in, &reader);
  if (reader.fault_) return std::unexpected(std::move(*reader.fault_));
  if (!whole) return std::unexpected(BodyFault{false, "the body ended early"});
  if (!reader.epoch_) return std::unexpected(BodyFault{false, "epoch: missing"});
  if (!reader.seq_) return std::unexpected(BodyFault{false, "seq: missing"});
  if (!reader.tables_seen_) return std::unexpected(BodyFault{false, "tables: missing"});
  return std::pair{*reader.epoch_, *reader.seq_};
}

}  // namespace corvanto::replica::rows
