#pragma once
// The text writer the bundles share: a growing piece handed to the sink once it is large enough,
// and the cell mapping of a row.
#include <string>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "engine/reference/reference.hpp"

namespace corvanto::engine::reference {

class BodyWriter {
 public:
  explicit BodyWriter(const ChunkSink& sink) : sink_(sink) { piece_.reserve(kChunkBytes + 4096); }

  std::string& out() { return piece_; }
  // Hands the piece on once it is large enough; false once the sink has refused one.
  bool pass_on_when_full() { return piece_.size() < kChunkBytes ? !stopped_ : pass_on(); }
  // Hands on whatever is left.
  bool pass_on();
  Streamed outcome() const { return stopped_ ? Streamed::stopped : Streamed::whole; }

 private:
  const ChunkSink& sink_;
  std::string piece_;
  bool stopped_ = false;
};

// One cell as JSON: NULL and BLOB as null, INTEGER as an integer, REAL as a number (null when
// not finite), TEXT as a string with malformed UTF-8 replaced by U+FFFD.
// Read straight from the statement: a snapshot writes millions of them.
void append_cell(std::string& out, sqlite3_stmt* row, int column);

}  // namespace corvanto::engine::reference
