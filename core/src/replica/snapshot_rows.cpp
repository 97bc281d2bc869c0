/*
 * Loads a snapshot's JSON body into SQLite tables without holding the whole body in memory.
 * BodyReader pulls the body in pieces and, for each table the caller takes, hands its rows to a
 * RowSink through begin, row_space and end_row. PipedRows takes rows by those same three calls,
 * gathers them in batches and passes them to a thread of its own, where TableWriter turns them
 * into INSERT statements. A flag saying that a row repeats the keys of the one before travels
 * along this whole path, so that key comparisons and statement lookups can be skipped. With
 * PipedRows, finish() must follow the last row before the tables can be counted complete.
 */
#include "replica/snapshot_rows.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <sqlite3.h>

#include "records/json_escape.hpp"
#include "records/json_text.hpp"
#include "util/utf8.hpp"

namespace corvanto::replica::rows {

namespace {

using records::Json;

// SQLite integers are signed 64-bit, so a larger value is kept as a real, at the cost of
// precision: 9223372036854775807 stays an integer, while 9223372036854775808 becomes a double.
void set_unsigned(Member& m, std::uint64_t u) {
  if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    m.kind = Member::Kind::integer;
    m.integer = static_cast<std::int64_t>(u);
  } else {
    m.kind = Member::Kind::real;
    m.real = static_cast<double>(u);
  }
}

// Maps a parsed value to what a column can hold: booleans become 1 or 0, and an array or object
// falls to the default case and is kept as its JSON text. BodyReader::value makes the same choices
// straight from the bytes, so a change to one mapping has to be made in the other.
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

// The body's own reader: a JSON parser for this one shape, fed piece by piece. A row's members,
// the bulk of any body, are read straight into its `Member`s; every other value is checked and
// passed over, or, when it is a row's nested array or object, kept as its compact text.
class BodyReader {
 public:
  // Keeps references to its three arguments, which must therefore outlive the reader; read_body
  // uses it within a single call.
  BodyReader(const Pieces& next, RowSink& writer, const std::function<bool(std::string_view)>& take)
      : next_(next), writer_(writer), take_(take) {}

  // The three members may come in any order, so their presence is checked once the whole body has
  // been read. Rows reach the sink while reading goes on: a fault returned here, even a missing
  // epoch, can come after many rows were already handed over.
  std::expected<std::pair<std::int64_t, std::int64_t>, BodyFault> read() {
    if (!body()) return std::unexpected(std::move(*fault_));
    if (!epoch_) return std::unexpected(BodyFault{false, "epoch: missing"});
    if (!seq_) return std::unexpected(BodyFault{false, "seq: missing"});
    if (!tables_seen_) return std::unexpected(BodyFault{false, "tables: missing"});
    return std::pair{*epoch_, *seq_};
  }

 private:
  // ---- Input ----
  bool refill() {
    // Adds the finished piece to the running total before its pointers are replaced, which keeps
    // offset() right across pieces. An empty piece means the end of the body, and the source can
    // be asked again after giving one, for instance by a peek() that follows a number cut off by
    // the end.
    consumed_ += static_cast<std::size_t>(end_ - begin_);
    const std::string_view piece = next_();
    begin_ = p_ = piece.data();
    end_ = p_ + piece.size();
    return !piece.empty();
  }
  bool more() { return p_ < end_ || refill(); }
  // The next byte after blanks, not consumed; -1 at the end of the body.
  int peek() {
    for (;;) {
      while (p_ < end_) {
        const char c = *p_;
        // The cast keeps bytes from 0x80 up positive, so none of them can be mistaken for the -1
        // that marks the end.
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
        ++p_;
      }
      if (!refill()) return -1;
    }
  }
  // Counts from the start of the body, not of the piece: 7 bytes into the second piece, after a
  // first one of 100, gives 107.
  std::size_t offset() const { return consumed_ + static_cast<std::size_t>(p_ - begin_); }

  // ---- Faults ----
  bool fail(std::string text, bool bad_row = false) {
    // The first fault wins. Callers further out may call fail() again with a more general text,
    // and the one nearest the cause is kept.
    if (!fault_) fault_ = BodyFault{bad_row, std::move(text)};
    return false;
  }
  bool unexpected(int c, std::string_view wanted) {
    if (c < 0) return fail("the body ended early");
    return fail(fmt::format("at byte {}: expected {}", offset(), wanted));
  }
  // After a member or an element: `more` past a ',', `done` past the container's `close`, else
  // `failed` with the fault set.
  enum class Step { more, done, failed };
  Step after_item(char close) {
    const int c = peek();
    if (c == ',') {
      ++p_;
      return Step::more;
    }
    if (c == close) {
      ++p_;
      return Step::done;
    }
    unexpected(c, close == '}' ? "',' or '}'" : "',' or ']'");
    return Step::failed;
  }
  // After the opening byte has been looked at (not consumed).
  bool expect(char c, std::string_view wanted) {
    const int got = peek();
    if (got != static_cast<unsigned char>(c)) return unexpected(got, wanted);
    ++p_;
    return true;
  }

  // ---- Values ----
  // A string's body after its opening quote, unescaped into `out`.
  bool string(std::string& out) {
    out.clear();
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    // The OR of every byte copied unescaped; its top bits tell at the end whether any was outside
    // ASCII. Escaped characters need no such check, since encode() writes them from a code point
    // whose surrogates have been dealt with.
    std::uint64_t high = 0;
    for (;;) {
      const char* q = p_;
      // Eight bytes at a time while none is a quote, a backslash or a control character.
      while (end_ - q >= 8) {
        std::uint64_t word;
        std::memcpy(&word, q, 8);
        const std::uint64_t quote = word ^ (kOnes * '"');
        const std::uint64_t backslash = word ^ (kOnes * '\\');
        // Each term sets a byte's top bit when that byte is below 0x20, a quote or a backslash.
        // For a quote, 0x22 ^ 0x22 is 0, and 0 - 1 borrows to 0xff, top bit set; for 'a', 0x61 ^
        // 0x22 is 0x43, and 0x42 & ~0x43 is 0. A borrow may also mark a neighbour of a real match,
        // which does no harm: the byte loop below finds the exact place.
        const std::uint64_t attention =
            ((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash);
        if (attention & kHigh) break;
        high |= word;
        q += 8;
      }
      while (q < end_) {
        const auto c = static_cast<unsigned char>(*q);
        if (c == '"' || c == '\\' || c < 0x20) break;
        high |= c;
        ++q;
      }
      // The run is copied out before any refill(), because that replaces p_ and end_ and the bytes
      // of this piece could no longer be reached.
      out.append(p_, static_cast<std::size_t>(q - p_));
      p_ = q;
      if (p_ == end_) {
        if (!refill()) return fail("the body ended early");
        continue;
      }
      const auto c = static_cast<unsigned char>(*p_++);
      if (c == '"') break;
      if (c < 0x20) return fail(fmt::format("at byte {}: a control character in a string", offset()));
      if (!more()) return fail("the body ended early");
      const char e = *p_++;
      if (const auto plain = records::one_letter_escape(e)) {
        out += *plain;
        continue;
      }
      switch (e) {
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xdc00 && cp <= 0xdfff) return fail(fmt::format("at byte {}: a lone surrogate", offset()));
          if (cp >= 0xd800 && cp <= 0xdbff) {
            std::uint32_t low = 0;
            if (!more() || *p_++ != '\\' || !more() || *p_++ != 'u' || !hex4(low) || low < 0xdc00 || low > 0xdfff)
              return fail(fmt::format("at byte {}: a lone surrogate", offset()));
            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
          }
          util::utf8::encode(out, cp);
          break;
        }
        default: return fail(fmt::format("at byte {}: an unknown escape", offset()));
      }
    }
    // Pieces may split a character, so the text is checked whole, and only when it has any.
    if ((high & kHigh) != 0 && !util::utf8::valid(out))
      return fail(fmt::format("at byte {}: a string that is not UTF-8", offset()));
    return true;
  }

  // Adds four digits onto `cp`, which the caller must have set to zero. Both letter cases are
  // accepted.
  bool hex4(std::uint32_t& cp) {
    for (int k = 0; k < 4; ++k) {
      if (!more()) return fail("the body ended early");
      const char h = *p_++;
      int v = -1;
      if (h >= '0' && h <= '9') v = h - '0';
      else if (h >= 'a' && h <= 'f') v = h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') v = h - 'A' + 10;
      if (v < 0) return fail(fmt::format("at byte {}: an unknown escape", offset()));
      cp = cp * 16 + static_cast<std::uint32_t>(v);
    }
    return true;
  }

  // The caller has peeked at the first letter without consuming it, so the whole word is matched
  // here, byte by byte because it may run over into the next piece.
  bool literal(std::string_view word) {
    for (const char c : word) {
      if (!more()) return fail("the body ended early");
      if (*p_++ != c) return fail(fmt::format("at byte {}: expected {}", offset(), word));
    }
    return true;
  }

  // A number into `m`: read as the records' reader reads one (integers that fit 64 bits as
  // integers, the rest as reals); its text stays in `number_`.
  bool number(Member& m) {
    // The characters are gathered first, since a piece may end in the middle of a number. The scan
    // takes any mix of them, such as "1-2"; whether they form a number is decided below.
    number_.clear();
    for (;;) {
      while (p_ < end_) {
        const char c = *p_;
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E') {
          number_ += c;
          ++p_;
        } else {
          goto scanned;
        }
      }
      if (!refill()) break;
    }
  scanned:
    // Plain integers of up to 18 digits, nearly every number of a body, without the general reader.
    {
      const bool negative = !number_.empty() && number_[0] == '-';
      const std::size_t digits = number_.size() - (negative ? 1 : 0);
      // Eighteen digits stay below 10^18 and so cannot overflow 64 bits, whose signed limit is
      // about 9.22 * 10^18. A leading zero as in "01", and "-0", are left to the general reader.
      if (digits > 0 && digits <= 18 && (number_[negative ? 1 : 0] != '0' || digits == 1) &&
          std::all_of(number_.begin() + (negative ? 1 : 0), number_.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
          !(negative && number_ == "-0")) {
        std::int64_t v = 0;
        for (std::size_t i = negative ? 1 : 0; i < number_.size(); ++i) v = v * 10 + (number_[i] - '0');
        m.kind = Member::Kind::integer;
        m.integer = negative ? -v : v;
        return true;
      }
    }
    records::TextReader reader(number_);
    records::Number n{};
    // The peek() makes sure the reader used up the whole text: a valid start followed by leftover
    // characters is refused.
    if (number_.empty() || !reader.number(n) || reader.peek() != -1)
      return fail(fmt::format("at byte {}: a number that is not one", offset()));
    switch (n.kind) {
      case records::Number::Kind::unsigned_integer: set_unsigned(m, n.u); break;
      case records::Number::Kind::signed_integer:
        m.kind = Member::Kind::integer;
        m.integer = n.i;
        break;
      case records::Number::Kind::floating:
        m.kind = Member::Kind::real;
        m.real = n.f;
        break;
    }
    return true;
  }

  // Any value, checked and passed over; with `raw`, its text appended there.
  bool skip_value(std::string* raw) {
    auto emit = [&](std::string_view text) {
      if (raw) raw->append(text);
    };
    closers_.clear();
    enum class Next { value, key, after } next = Next::value;
    for (;;) {
      if (next == Next::key) {
        if (!expect('"', "a key")) return false;
        if (!string(scratch_)) return false;
        if (raw) records::append_string(*raw, scratch_);
        if (!expect(':', "':'")) return false;
        emit(":");
        next = Next::value;
        continue;
      }
      if (next == Next::after) {
        if (closers_.empty()) return true;
        const int c = peek();
        if (c == ',') {
          ++p_;
          emit(",");
          // A comma demands another key or value, so a trailing comma is refused: the closing
          // bracket is accepted right after the opening one or after an item.
          next = closers_.back() == '}' ? Next::key : Next::value;
          continue;
        }
        if (c == static_cast<unsigned char>(closers_.back())) {
          ++p_;
          emit(std::string_view(&closers_.back(), 1));
          closers_.pop_back();
          continue;
        }
        return unexpected(c, closers_.back() == '}' ? "',' or '}'" : "',' or ']'");
      }
      const int c = peek();
      next = Next::after;
      switch (c) {
        case '{':
        case '[': {
          ++p_;
          const char closer = c == '{' ? '}' : ']';
          emit(c == '{' ? "{" : "[");
          // Empty containers are finished here, without being pushed, because the key and value
          // states do not accept a closing bracket.
          if (peek() == static_cast<unsigned char>(closer)) {
            ++p_;
            emit(std::string_view(&closer, 1));
            break;
          }
          closers_.push_back(closer);
          next = c == '{' ? Next::key : Next::value;
          break;
        }
        case '"':
          ++p_;
          if (!string(scratch_)) return false;
          if (raw) records::append_string(*raw, scratch_);
          break;
        case 'n':
          if (!literal("null")) return false;
          emit("null");
          break;
        case 't':
          if (!literal("true")) return false;
          emit("true");
          break;
        case 'f':
          if (!literal("false")) return false;
          emit("false");
          break;
        default: {
          if (c != '-' && (c < '0' || c > '9')) return unexpected(c, "a value");
          Member ignored;
          if (!number(ignored)) return false;
          emit(number_);
        }
      }
    }
  }

  // A row member's value.
  bool value(Member& m) {
    const int c = peek();
    switch (c) {
      case '"':
        ++p_;
        m.kind = Member::Kind::text;
        return string(m.text);
      case 'n':
        m.kind = Member::Kind::null;
        return literal("null");
      case 't':
        m.kind = Member::Kind::integer;
        m.integer = 1;
        return literal("true");
      case 'f':
        m.kind = Member::Kind::integer;
        m.integer = 0;
        return literal("false");
      case '{':
      case '[': {
        nested_.clear();
        if (!skip_value(&nested_)) return false;
        // Parsed again and written by write_text, the function set_value uses, so a nested value
        // gets the text it would have had in a row parsed as a whole.
        auto parsed = records::parse(nested_);
        if (!parsed) return fail(fmt::format("at byte {}: {}", offset(), parsed.error().message));
        m.kind = Member::Kind::text;
        m.text = records::write_text(*parsed);
        return true;
      }
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(m);
        return unexpected(c, "a value");
    }
  }

  // ---- The body's shape ----
  // {"epoch": n, "seq": n, "tables": {name: [row, ...], ...}}, other members passed over.
  bool body() {
    const int c = peek();
    if (c < 0) return fail("the body ended early");
    if (c != '{') return fail("the snapshot is not an object");
    ++p_;
    if (peek() == '}') {
      ++p_;
    } else {
      for (;;) {
        if (!expect('"', "a key")) return false;
        if (!string(key_)) return false;
        if (!expect(':', "':'")) return false;
        if (!top_member()) return false;
        const Step step = after_item('}');
        if (step == Step::failed) return false;
        if (step == Step::done) break;
      }
    }
    if (peek() != -1) return fail(fmt::format("at byte {}: more than one value", offset()));
    return true;
  }

  // Handles the value that belongs to `key_`. If "epoch" or "seq" is given twice, the later value
  // replaces the earlier one.
  bool top_member() {
    if (key_ == "epoch" || key_ == "seq") {
      auto& into = key_ == "epoch" ? epoch_ : seq_;
      const int c = peek();
      Member n;
      if ((c != '-' && (c < '0' || c > '9')) || !number(n) || n.kind != Member::Kind::integer) {
        // Drops whatever number() reported, because fail() would otherwise keep it; the caller
        // gets the message naming the member. The check also turns away 1.5, and an unsigned value
        // too large for a signed 64-bit integer, as both come back as reals.
        fault_.reset();
        return fail(key_ + ": not an integer");
      }
      into = n.integer;
      return true;
    }
    if (key_ != "tables") return skip_value(nullptr);
    if (peek() != '{') return fail("tables: not an object");
    ++p_;
    tables_seen_ = true;
    if (peek() == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      if (!expect('"', "a table's name")) return false;
      if (!string(table_)) return false;
      if (!expect(':', "':'")) return false;
      // A listed table that is not an array is passed over.
      if (take_(table_) && peek() == '[') {
        ++p_;
        if (!rows()) return false;
      } else if (!skip_value(nullptr)) {
        return false;
      }
      if (const Step step = after_item('}'); step != Step::more) return step == Step::done;
    }
  }

  bool rows() {
    // The table is announced even when its array is empty. Clearing the shape means the first row
    // with any members is compared with nothing and goes out as not having the same keys, also
    // when a table name occurs twice in the body.
    writer_.begin(table_);
    shape_.clear();
    int c = peek();
    if (c == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      if (c != '{') {
        if (c < 0) return fail("the body ended early");
        // The one fault marked as a bad row; all the others concern the body as a whole.
        return fail(table_ + ": row is not an object", true);
      }
      ++p_;
      if (!row()) return false;
      if (const Step step = after_item(']'); step != Step::more) return step == Step::done;
      c = peek();
    }
  }

  // One row, after its opening brace: its members, then its insert.
  bool row() {
    // Fills the sink's row space in place. The vector grows when needed but is not shrunk here,
    // which lets its strings keep their buffers; members past `used_` are leftovers from earlier
    // rows, and end_row() is told how many count.
    used_ = 0;
    std::vector<Member>& row = writer_.row_space();
    bool same = true;
    int c = peek();
    if (c == '}') {
      ++p_;
    } else {
      for (;;) {
        if (c != '"') return unexpected(c, "a key");
        ++p_;
        if (used_ == row.size()) row.emplace_back();
        Member& m = row[used_];
        // While the keys are those of the row before, each is matched in place and not copied:
        // its member's key is left as it was, which a row of the same keys never reads.
        bool matched = false;
        if (same && used_ < shape_.size() && plain_[used_]) {
          const std::string& want = shape_[used_];
          if (static_cast<std::size_t>(end_ - p_) > want.size() && p_[want.size()] == '"' &&
              std::memcmp(p_, want.data(), want.size()) == 0) {
            p_ += want.size() + 1;
            matched = true;
          }
        }
        if (!matched) {
          if (!string(m.key)) return false;
          if (same && !(used_ < shape_.size() && shape_[used_] == m.key)) {
            // The row differs from here on, so its keys will be read after all. Those matched in
            // place were not copied and their members may still carry another row's keys; they are
            // filled in from the shape.
            for (std::size_t i = 0; i < used_; ++i) row[i].key = shape_[i];
            same = false;
          }
        }
        ++used_;
        if (!expect(':', "':'")) return false;
        if (!value(m)) return false;
        const Step step = after_item('}');
        if (step == Step::failed) return false;
        if (step == Step::done) break;
        c = peek();
      }
    }
    // Catches a row that ended early: after a row of id and name, one with just id matches all the
    // way yet has one member instead of two. Its keys too are filled in before the shape is
    // replaced.
    if (same && used_ != shape_.size()) {
      for (std::size_t i = 0; i < used_; ++i) row[i].key = shape_[i];
      same = false;
    }
    if (!same) {
      shape_.resize(used_);
      plain_.resize(used_);
      for (std::size_t i = 0; i < used_; ++i) {
        shape_[i] = row[i].key;
        // Only a key written without escapes reads the same in place.
        plain_[i] = std::ranges::none_of(shape_[i], [](char k) {
          return k == '"' || k == '\\' || static_cast<unsigned char>(k) < 0x20;
        });
      }
    }
    writer_.end_row(used_, same);
    return true;
  }

  const Pieces& next_;
  RowSink& writer_;
  const std::function<bool(std::string_view)>& take_;
  const char* begin_ = nullptr;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  std::size_t consumed_ = 0;
  std::optional<BodyFault> fault_;
  std::optional<std::int64_t> epoch_, seq_;
  bool tables_seen_ = false;
  std::string key_, table_, number_, scratch_, nested_;
  std::vector<char> closers_;
  std::vector<std::string> shape_;  // the keys of the row before, in its order
  std::vector<bool> plain_;         // of those, the ones with nothing to escape
  std::size_t used_ = 0;
};

}  // namespace

// The counterpart of BodyReader::row for an object that is already parsed. Every key is written
// here, so the result can be given to TableWriter without a claim of unchanged keys.
void members_of(const Json& row, std::vector<Member>& out) {
  out.resize(row.size());
  std::size_t i = 0;
  for (auto it = row.begin(); it != row.end(); ++it, ++i) {
    out[i].key = it.key();
    set_value(out[i], it.value());
  }
}

// Prepares for another table; calling it again with the current name keeps the prepared
// statements. `statement_` points into `statements_` and is reset along with it. The sorted column
// list is what prepare_for searches, and a table without columns here, such as an unknown one,
// leads to its rows being passed over.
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

// Chooses the members that match a column and finds or prepares their statements; members without
// a column are left out, and null is returned when none is left. `picks_` maps parameter order to
// member index. Sorting by name lets rows with the same columns in another order share statements:
// keys name, id, x against columns id and name give picks 1, 0 and the list "id, name".
TableWriter::Statements* TableWriter::prepare_for(std::span<Member> row) {
  picks_.clear();
  for (std::size_t i = 0; i < row.size(); ++i)
    if (std::ranges::binary_search(columns_, row[i].key)) picks_.push_back(i);
  if (picks_.empty()) return nullptr;
  // The sort must be stable, so that equal keys keep their order and the last of them can be
  // chosen: id, name, id gives picks 0, 2, 1, and dropping 0 leaves 2, 1.
  std::ranges::stable_sort(picks_, {}, [&](std::size_t i) -> const std::string& { return row[i].key; });
  // A key given twice keeps its last value, as a parsed object would.
  std::size_t out = 0;
  for (std::size_t i = 0; i < picks_.size(); ++i) {
    if (i + 1 < picks_.size() && row[picks_[i + 1]].key == row[picks_[i]].key) continue;
    picks_[out++] = picks_[i];
  }
  picks_.resize(out);
  std::string names;
  for (std::size_t i = 0; i < picks_.size(); ++i) {
    if (i) names += ", ";
    names += row[picks_[i]].key;
  }
  auto found = statements_.find(names);
  if (found == statements_.end()) {
    // Two columns and three rows give "(?, ?), (?, ?), (?, ?)"; the parameters are numbered
    // straight through, which bind() relies on.
    auto prepare = [&](std::size_t rows) {
      std::string marks = "(";
      for (std::size_t i = 0; i < picks_.size(); ++i) marks += i ? ", ?" : "?";
      marks += ')';
      std::string values = marks;
      for (std::size_t r = 1; r < rows; ++r) (values += ", ") += marks;
      // Column names are local column names, matched exactly above.
      const std::string sql = fmt::format("INSERT INTO {} ({}) VALUES {}", table_, names, values);
      sqlite3_stmt* prepared = nullptr;
      if (const int rc = sqlite3_prepare_v2(conn_.getHandle(), sql.c_str(), -1, &prepared, nullptr); rc != SQLITE_OK) {
        sqlite3_finalize(prepared);
        throw SQLite::Exception(conn_.getHandle(), rc);
      }
      return Prepared(prepared, &sqlite3_finalize);
    };
    Statements made{Bound(prepare(1)), Bound(Prepared(nullptr, &sqlite3_finalize))};
    // Passing -1 reads the limit without changing it. Every cell takes one parameter, so 20
    // columns in 100 rows would need 2000. When they do not fit, `many` stays empty and write_run
    // inserts row by row.
    const auto limit = static_cast<std::size_t>(sqlite3_limit(conn_.getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    if (many_rows_ > 1 && picks_.size() * many_rows_ <= limit) made.many = Bound(prepare(many_rows_));
    found = statements_.emplace(names, std::move(made)).first;
  }
  return &found->second;
}

// Makes `picks_` and `statement_` fit the row before anything is bound. With `same_keys` the
// caller vouches for the keys and they are not compared, because BodyReader may have left them
// unfilled; the number of members is still checked.
void TableWriter::shape_for(std::span<Member> row, bool same_keys) {
  // Rows of one table nearly always carry the same keys in the same order: then the members kept
  // and the statements are those of the row before.
  bool same = shape_.size() == row.size() && statement_ != nullptr;
  for (std::size_t i = 0; same && !same_keys && i < row.size(); ++i) same = shape_[i] == row[i].key;
  if (!same) {
    shape_.clear();
    for (const auto& m : row) shape_.push_back(m.key);
    statement_ = prepare_for(row);
  }
}

TableWriter::Bound::Bound(Prepared made)
    : statement(std::move(made)),
      // A statement's parameters are null until bound.
      null(statement ? static_cast<std::size_t>(sqlite3_bind_parameter_count(statement.get())) : 0, 1) {}

// Binds one row at parameter `first`, counted from 1 as SQLite does: with 3 columns, the row at
// index 2 of a statement starts at 7. Bindings survive sqlite3_reset, so a parameter already null
// is skipped when it is to be null again.
void TableWriter::bind(Bound& bound, int first, std::span<Member> row) {
  sqlite3_stmt* const st = bound.get();
  for (std::size_t i = 0; i < picks_.size(); ++i) {
    const int at = first + static_cast<int>(i);
    const Member& m = row[picks_[i]];
    std::uint8_t& was_null = bound.null[static_cast<std::size_t>(at - 1)];
    if (m.kind == Member::Kind::null && was_null) continue;
    was_null = m.kind == Member::Kind::null;
    int rc = SQLITE_OK;
    switch (m.kind) {
      case Member::Kind::null: rc = sqlite3_bind_null(st, at); break;
      case Member::Kind::integer: rc = sqlite3_bind_int64(st, at, m.integer); break;
      case Member::Kind::real: rc = sqlite3_bind_double(st, at, m.real); break;
      case Member::Kind::text:
        // SQLITE_STATIC makes SQLite keep the pointer without copying the text, so the row's
        // members must stay unchanged until the statement has been stepped.
        rc = sqlite3_bind_text64(st, at, m.text.data(), m.text.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
    }
    if (rc != SQLITE_OK) throw SQLite::Exception(conn_.getHandle(), rc);
  }
}

void TableWriter::write(std::span<Member> row, bool same_keys) {
  shape_for(row, same_keys);
  if (statement_ == nullptr) return;
  // Bound and stepped through SQLite's own calls: a snapshot writes millions of cells.
  sqlite3_stmt* const st = statement_->one.get();
  // The reset has to come before binding: SQLite refuses new bindings on a statement that was
  // stepped and not reset since.
  sqlite3_reset(st);
  bind(statement_->one, 1, row);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) throw SQLite::Exception(conn_.getHandle(), rc);
}

// All the rows must have the keys of the first, as one set of picks and statements serves the
// whole run; `same_keys` speaks of that first row and the last one written before it. With 100
// rows to a statement, a run of 256 becomes two large inserts and 56 single ones.
void TableWriter::write_run(std::span<const std::span<Member>> rows, bool same_keys) {
  if (rows.empty()) return;
  shape_for(rows.front(), same_keys);
  if (statement_ == nullptr) return;
  std::size_t done = 0;
  // Whole statements of many rows while there are enough rows left, one statement each after:
  // a statement's start costs as much as a few rows' cells.
  if (sqlite3_stmt* const st = statement_->many.get()) {
    Bound& many = statement_->many;
    const int width = static_cast<int>(picks_.size());
    for (; rows.size() - done >= many_rows_; done += many_rows_) {
      sqlite3_reset(st);
      for (std::size_t r = 0; r < many_rows_; ++r) bind(many, 1 + static_cast<int>(r) * width, rows[done + r]);
      const int rc = sqlite3_step(st);
      if (rc != SQLITE_DONE) throw SQLite::Exception(conn_.getHandle(), rc);
    }
  }
  for (; done < rows.size(); ++done) write(rows[done], true);
}

namespace {
constexpr std::size_t kBatchRows = 256;
// One batch is being filled while the others are free, queued or being written. This bounds the
// rows in memory at 3 * 256 = 768, however fast the body arrives.
constexpr std::size_t kBatches = 3;
}  // namespace

// The thread starts last, when the batches it shares with the caller are in place. From then on it
// is the one to call `writer_`, so the caller must not use that writer alongside it.
PipedRows::PipedRows(TableWriter& writer) : writer_(writer) {
  filling_ = std::make_unique<Batch>();
  for (std::size_t i = 1; i < kBatches; ++i) free_.push_back(std::make_unique<Batch>());
  thread_ = std::thread([this] { run(); });
}

// Stops without draining: a batch being written is completed, but those still queued are dropped.
// Callers who want their rows stored call finish() first; on an error path this gives a quick end.
PipedRows::~PipedRows() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// A batch carries rows of one table, so rows waiting under the old name are handed over before the
// name changes.
void PipedRows::begin(std::string_view table) {
  if (filling_->table == table) return;
  if (filling_->used > 0) hand_over();
  filling_->table = std::string(table);
}

// Gives the same slot until end_row() counts it, so a row abandoned halfway is not written.
// `rows`, `sizes` and `same_keys` grow together and are indexed alike.
std::vector<Member>& PipedRows::row_space() {
  Batch& batch = *filling_;
  if (batch.used == batch.rows.size()) {
    batch.rows.emplace_back();
    batch.sizes.push_back(0);
    batch.same_keys.push_back(false);
  }
  return batch.rows[batch.used];
}

void PipedRows::end_row(std::size_t members, bool same_keys) {
  Batch& batch = *filling_;
  batch.sizes[batch.used] = members;
  batch.same_keys[batch.used] = same_keys;
  if (++batch.used == kBatchRows) hand_over();
}

// Blocks while no batch is free, which holds the reader back to the pace of the database. A
// failure of the writing thread is thrown here, on the caller's thread, before `filling_` is moved
// away, so it still points to a batch.
void PipedRows::hand_over() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return failure_ || !free_.empty(); });
  if (failure_) std::rethrow_exception(failure_);
  std::string table = filling_->table;
  full_.push_back(std::move(filling_));
  filling_ = std::move(free_.front());
  free_.pop_front();
  // The new batch takes over the table's name, since begin() is not called again in the middle of
  // a table.
  filling_->table = std::move(table);
  changed_.notify_all();
}

void PipedRows::finish() {
  if (filling_->used > 0) hand_over();
  std::unique_lock lock(mutex_);
  // An empty queue is not enough, as the last batch leaves it before it is written; `idle_` tells
  // when that work is over.
  changed_.wait(lock, [&] { return failure_ || (full_.empty() && idle_); });
  if (failure_) std::rethrow_exception(failure_);
}

void PipedRows::run() {
  std::string table;
  for (;;) {
    std::unique_ptr<Batch> batch;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !full_.empty(); });
      if (stopping_) return;
      batch = std::move(full_.front());
      full_.pop_front();
      // Cleared under the same lock that takes the batch from the queue, so finish() cannot see an
      // empty queue and an idle thread while rows are still unwritten.
      idle_ = false;
    }
    try {
      if (batch->table != table) {
        table = batch->table;
        writer_.begin(table);
      }
      // Rows of the same keys one after another go in together.
      runs_.clear();
      // Flags of no, yes, yes, no, yes make one run of three rows and one of two. The index i -
      // runs_.size() is the run's first row, whose flag is passed on: in the first row of a batch
      // it may be set, when the batch continues the keys of the one before.
      for (std::size_t i = 0; i < batch->used; ++i) {
        if (i > 0 && !batch->same_keys[i]) {
          writer_.write_run(runs_, batch->same_keys[i - runs_.size()]);
          runs_.clear();
        }
        runs_.emplace_back(batch->rows[i].data(), batch->sizes[i]);
      }
      if (!runs_.empty()) writer_.write_run(runs_, batch->same_keys[batch->used - runs_.size()]);
    } catch (...) {
      std::lock_guard lock(mutex_);
      // Kept for hand_over() and finish() to throw, as an exception leaving a thread ends the
      // program. The thread stops here, and later calls of those two that reach their wait throw
      // the same failure again.
      failure_ = std::current_exception();
      idle_ = true;
      changed_.notify_all();
      return;
    }
    // The batch belongs to this thread alone until it is pushed back, so this needs no lock. Its
    // rows keep their buffers for the next filling.
    batch->used = 0;
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(batch));
    idle_ = true;
    changed_.notify_all();
  }
}

// Reads the whole body before returning. Problems in the body come back as a BodyFault, while an
// exception from the sink, such as a write failure thrown by PipedRows, passes straight through.
std::expected<std::pair<std::int64_t, std::int64_t>, BodyFault> read_body(
    const Pieces& next, RowSink& writer, const std::function<bool(std::string_view)>& take) {
  return BodyReader(next, writer, take).read();
}

}  // namespace corvanto::replica::rows
