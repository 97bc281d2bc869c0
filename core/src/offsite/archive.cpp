/*
 * Builds backup archives from a live SQLite database and puts photos that a manifest names back
 * into the image cache. A build copies the database into a scratch directory, swaps the cached
 * photos in the copy for a manifest of their hashes, then compresses, encrypts and moves the
 * result into the queue directory. `snapshot` must run before `pack_snapshot`, as the two meet
 * only in that scratch file. `refill_photos` works from the manifest and fetches each photo the
 * cache lacks by its hash. `decrypt` and `decompress_bounded` undo the sealing and the
 * compression.
 */
#include "offsite/archive.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <SQLiteCpp/Statement.h>
#include <zstd.h>

#include "images/thumbs.hpp"
#include "offsite/age.hpp"
#include "offsite/destination.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace corvanto::offsite {

namespace fs = std::filesystem;

namespace {

auto offsite_log() { return util::logger("corvanto_pos_core::offsite"); }

// The directory has one fixed name and holds one snapshot, so two builds over the same data
// directory must not overlap.
constexpr const char* kScratch = "offsite-tmp";
constexpr const char* kSnapshot = "snapshot.db";
constexpr const char* kQueue = "offsite-queue";

OffsiteError sqlite_error(const db::Error& e) { return {OffsiteError::Kind::Sqlite, e.message}; }
OffsiteError io_error(std::string text) { return {OffsiteError::Kind::Io, std::move(text)}; }

std::string text_of(const fs::path& path) { return util::utf8::lossy(path.native()); }

Result<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(io_error(fmt::format("cannot read {}", text_of(path))));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::unexpected(io_error(fmt::format("cannot read {}", text_of(path))));
  return std::move(out).str();
}

struct Packed {
  std::int64_t events = 0;
  std::optional<std::string> covered_date;
};

// Steps on the snapshot's own connection: manifest, emptied cache, check, counts.
Result<Packed> prepare_snapshot(const fs::path& path) {
  // Carries refusals that do not come from the guard itself out of the block. The empty Packed
  // returned with one is never used, because `refused` is looked at before the result.
  std::optional<OffsiteError> refused;
  auto prepared = db::guard([&]() -> Packed {
    SQLite::Database snap(text_of(path), SQLite::OPEN_READWRITE);
    // Has to come before the cache is emptied: the hashes in the manifest are computed from the
    // photo bytes.
    auto photos = read_photos(snap);
    if (!photos) {
      refused = photos.error();
      return {};
    }
    // The copy may have the table already. Its rows stay and only those with the same url are
    // replaced, so a photo named there but not yet refilled keeps its entry.
    snap.exec(
        "CREATE TABLE IF NOT EXISTS backup_photo_manifest (\n           url          TEXT PRIMARY KEY,\n"
        "           content_type TEXT NOT NULL,\n           sha256       TEXT NOT NULL\n         );");
    SQLite::Statement add(snap,
                          "INSERT OR REPLACE INTO backup_photo_manifest (url, content_type, sha256) VALUES (?1, ?2, ?3)");
    for (const PhotoRow& p : *photos) {
      add.bind(1, p.url);
      add.bind(2, p.content_type);
      add.bind(3, p.sha256);
      add.exec();
      add.reset();
    }
    snap.exec("DELETE FROM image_cache");
    // Deleted rows leave free pages behind in the file. VACUUM rewrites it without them, so the
    // archive does not carry the photos' bytes. The integrity check comes afterwards and so tests
    // the file as it will be packed.
    snap.exec("VACUUM");
    SQLite::Statement check(snap, "PRAGMA integrity_check");
    const std::string first = check.executeStep() ? check.getColumn(0).getString() : std::string("no answer");
    if (first != "ok") {
      refused = OffsiteError{OffsiteError::Kind::Integrity, first};
      return {};
    }
    Packed packed;
    SQLite::Statement count(snap, "SELECT COUNT(*) FROM order_events");
    count.executeStep();
    packed.events = count.getColumn(0).getInt64();
    SQLite::Statement newest(snap, "SELECT MAX(business_date) FROM order_events");
    newest.executeStep();
    if (!newest.getColumn(0).isNull()) packed.covered_date = newest.getColumn(0).getString();
    return packed;
  });
  if (!prepared) return std::unexpected(sqlite_error(prepared.error()));
  if (refused) return std::unexpected(std::move(*refused));
  return std::move(*prepared);
}

// Writes `bytes` under `target` with its last extension replaced by "part", then moves it on.
Result<void> write_then_move(const fs::path& target, std::string_view bytes) {
  fs::path part = target;
  // Only the last extension goes: x.db.zst.age is written as x.db.zst.part. Both names lie in the
  // same directory, and the final one appears only once all bytes are written.
  part.replace_extension("part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) return std::unexpected(io_error(fmt::format("cannot write {}", text_of(part))));
  }
  std::error_code ec;
  fs::rename(part, target, ec);
  if (ec) return std::unexpected(io_error(fmt::format("cannot move {} into place: {}", text_of(part), ec.message())));
  return {};
}

}  // namespace

std::string OffsiteError::display() const {
  switch (kind) {
    case Kind::Sqlite: return "sqlite: " + detail;
    case Kind::Io: return "io: " + detail;
    case Kind::Encrypt: return "encrypt: " + detail;
    case Kind::Decrypt: return "decrypt: " + detail;
    case Kind::Integrity: return "snapshot failed integrity check: " + detail;
    case Kind::Destination: return "destination: " + detail;
  }
  return detail;
}

// The returned function holds a reference, so `conn` must outlive it. It runs the work at once, on
// the calling thread.
LiveConnection borrowed(SQLite::Database& conn) {
  return [&conn](const std::function<void(SQLite::Database&)>& work) { work(conn); };
}

std::string archive_name(std::string_view now, std::string_view version) {
  std::string digits;
  for (char c : now)
    if (c >= '0' && c <= '9' && digits.size() < 14) digits += c;
  // Eight digits, a dash, the other six and a Z. The Z is fixed text, so `now` has to be in UTC.
  // Fewer than eight digits go in as they are.
  std::string stamp = digits.size() < 8 ? digits : digits.substr(0, 8) + "-" + digits.substr(8) + "Z";
  std::string slug;
  for (char c : version) {
    // Anything else becomes an underscore, a path separator included: "1.2/rc+3" gives "1.2_rc_3".
    const bool kept = c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    slug += kept ? c : '_';
  }
  return fmt::format("corvanto-{}-v{}-offsite.db.zst.age", stamp, slug);
}

Result<void> snapshot(SQLite::Database& live, const fs::path& data_dir) {
  const fs::path scratch = data_dir / kScratch;
  std::error_code ec;
  fs::create_directories(scratch, ec);
  if (ec) return std::unexpected(io_error(fmt::format("cannot create {}: {}", text_of(scratch), ec.message())));
  auto fail = [&](OffsiteError e) -> Result<void> {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return std::unexpected(std::move(e));
  };
  const fs::path snap = scratch / kSnapshot;
  // VACUUM INTO refuses a target file with content, and a run that was interrupted may have left
  // one. Removing a file that is not there is no error.
  if (fs::remove(snap, ec); ec) return fail(io_error(fmt::format("cannot remove {}: {}", text_of(snap), ec.message())));
  auto taken = db::guard([&] {
    // Writes a consistent, compacted copy in one statement, also while other connections are in
    // use. SQLite refuses it inside an open transaction on `live`.
    SQLite::Statement q(live, "VACUUM INTO ?1");
    q.bind(1, text_of(snap));
    q.exec();
  });
  if (!taken) return fail(sqlite_error(taken.error()));
  return {};
}

Result<QueuedBuild> pack_snapshot(const fs::path& data_dir, std::string_view passphrase, std::string_view now,
                                  std::string_view version) {
  const fs::path scratch = data_dir / kScratch;
  // Every return below, the error returns included, removes the scratch directory with the
  // unencrypted snapshot in it.
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } cleanup{scratch};
  const fs::path snap = scratch / kSnapshot;
  auto packed = prepare_snapshot(snap);
  if (!packed) return std::unexpected(packed.error());
  auto plain = read_whole(snap);
  if (!plain) return std::unexpected(plain.error());
  auto compressed = compress(*plain);
  // `clear` keeps the memory; `shrink_to_fit` asks to give it back, so that the whole database is
  // not held beside the compressed and the sealed copy.
  plain->clear();
  plain->shrink_to_fit();
  if (!compressed) return std::unexpected(compressed.error());
  auto sealed = encrypt(*compressed, passphrase);
  if (!sealed) return std::unexpected(sealed.error());

  QueuedBuild built{archive_name(now, version), static_cast<std::int64_t>(sealed->size()), packed->events,
                    packed->covered_date};
  const fs::path queue = data_dir / kQueue;
  std::error_code ec;
  fs::create_directories(queue, ec);
  if (ec) return std::unexpected(io_error(fmt::format("cannot create {}: {}", text_of(queue), ec.message())));
  if (auto written = write_then_move(queue / built.name, *sealed); !written) return std::unexpected(written.error());
  return built;
}

Result<QueuedBuild> build_to_queue(SQLite::Database& live, const fs::path& data_dir, std::string_view passphrase,
                                   std::string_view now, std::string_view version) {
  if (auto taken = snapshot(live, data_dir); !taken) return std::unexpected(taken.error());
  return pack_snapshot(data_dir, passphrase, now, version);
}

Result<std::vector<PhotoRow>> read_photos(SQLite::Database& conn) {
  auto rows = db::guard([&] {
    std::vector<PhotoRow> photos;
    SQLite::Statement q(conn, "SELECT url, content_type, bytes FROM image_cache");
    while (q.executeStep()) {
      PhotoRow p;
      p.url = q.getColumn(0).getString();
      p.content_type = q.getColumn(1).getString();
      const auto& blob = q.getColumn(2);
      p.bytes.assign(static_cast<const char*>(blob.getBlob()), static_cast<std::size_t>(blob.getBytes()));
      p.sha256 = util::sha256_hex(p.bytes);
      photos.push_back(std::move(p));
    }
    return photos;
  });
  if (!rows) return std::unexpected(sqlite_error(rows.error()));
  return std::move(*rows);
}

Result<std::string> encrypt(std::string_view bytes, std::string_view passphrase) {
  // An empty passphrase means no encryption. `decrypt` hands such bytes back as they are, unless
  // `require_encrypted` is set.
  if (passphrase.empty()) return std::string(bytes);
  auto sealed = age::encrypt(bytes, passphrase);
  if (!sealed) return std::unexpected(OffsiteError{OffsiteError::Kind::Encrypt, sealed.error().message});
  return std::move(*sealed);
}

Result<std::string> decrypt(std::string_view bytes, std::string_view passphrase, bool require_encrypted) {
  if (bytes.size() > 20 && age::looks_like_age(bytes)) {
    std::string copy(passphrase);
    auto plain = age::decrypt(bytes, copy);
    OPENSSL_cleanse(copy.data(), copy.size());
    if (!plain) {
      // Tells damage from a wrong key: a broken payload becomes Io, while a header or key failure
      // becomes Decrypt.
      const auto kind =
          plain.error().kind == age::Error::Kind::Payload ? OffsiteError::Kind::Io : OffsiteError::Kind::Decrypt;
      return std::unexpected(OffsiteError{kind, plain.error().message});
    }
    return std::move(*plain);
  }
  if (require_encrypted) return std::unexpected(OffsiteError{OffsiteError::Kind::Integrity, std::string(kNotEncryptedHere)});
  return std::string(bytes);
}

Result<std::string> compress(std::string_view bytes) {
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  const std::size_t n = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
  if (ZSTD_isError(n)) return std::unexpected(io_error(std::string("zstd: ") + ZSTD_getErrorName(n)));
  out.resize(n);
  return out;
}

namespace {

OffsiteError expands_past(std::uint64_t bound) {
  return {OffsiteError::Kind::Integrity, fmt::format("the archive expands past {} bytes", bound)};
}

}  // namespace

// Adds up the sizes the frames name, without decompressing. One frame that names none, or bytes
// that are no frame, make the whole answer none.
std::optional<std::uint64_t> declared_size(std::string_view data) {
  std::uint64_t total = 0;
  while (!data.empty()) {
    const unsigned long long size = ZSTD_getFrameContentSize(data.data(), data.size());
    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR) return std::nullopt;
    const std::size_t length = ZSTD_findFrameCompressedSize(data.data(), data.size());
    if (ZSTD_isError(length) || length == 0) return std::nullopt;
    // Stops at the largest value rather than wrapping to a small sum that would pass the bound.
    total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    data.remove_prefix(length);
  }
  return total;
}

// `sink` gets the output in pieces of at most 8192 bytes before the end is known to be good, so
// after an error the caller must discard what it received. With a bound of 10000 and no declared
// size, a first full piece is passed on; a second one makes 16384, and the call fails without
// passing it on.
Result<std::uint64_t> decompress_bounded(std::string_view frame, const Sink& sink, std::uint64_t bound) {
  // Frames that name their size are held to it: a few kilobytes that claim a few kilobytes stop
  // there rather than at the overall bound.
  if (const auto declared = declared_size(frame)) {
    if (*declared > bound) return std::unexpected(expands_past(bound));
    bound = *declared;
  }
  std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
  if (!stream) return std::unexpected(io_error("zstd: out of memory"));
  ZSTD_inBuffer in{frame.data(), frame.size(), 0};
  char chunk[8192];
  std::uint64_t total = 0;
  std::size_t pending = 1;  // nonzero while a frame is unfinished
  if (frame.empty()) return std::unexpected(io_error("zstd: the archive is empty"));
  // Input used up is not yet the end: a full `out` may mean that the decoder still holds output,
  // so only a piece that is not full ends the loop inside an unfinished frame.
  for (;;) {
    ZSTD_outBuffer out{chunk, sizeof chunk, 0};
    pending = ZSTD_decompressStream(stream.get(), &out, &in);
    if (ZSTD_isError(pending)) return std::unexpected(io_error(std::string("zstd: ") + ZSTD_getErrorName(pending)));
    if (out.pos > 0) {
      total += out.pos;
      // Counting goes on past the bound only as far as one more byte would show.
      if (total > bound + 1) break;
      if (auto wrote = sink(std::string_view(chunk, out.pos)); !wrote) return std::unexpected(io_error(wrote.error()));
    }
    // 0: a frame ended and everything of it is out; another may follow in the same data.
    if (pending == 0 ? in.pos == in.size : in.pos == in.size && out.pos < out.size) break;
  }
  // Tested before `pending`: stopping at the bound can leave a frame unfinished, which would
  // otherwise be reported as cut short.
  if (total > bound) return std::unexpected(expands_past(bound));
  if (pending != 0) return std::unexpected(io_error("zstd: the archive is cut short"));
  return total;
}

db::Result<bool> refill_needed(SQLite::Database& conn) {
  return db::guard([&] {
    SQLite::Statement has(conn, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'backup_photo_manifest'");
    if (!has.executeStep()) return false;
    SQLite::Statement q(conn,
                        "SELECT COUNT(*) FROM backup_photo_manifest m\n         WHERE NOT EXISTS (SELECT 1 FROM "
                        "image_cache c WHERE c.url = m.url)");
    q.executeStep();
    return q.getColumn(0).getInt64() > 0;
  });
}

Result<RefillCounts> refill_photos(const LiveConnection& live, Destination& destination, std::string_view passphrase,
                                   bool require_encrypted, std::string_view fetched_at) {
  struct Wanted {
    std::string url, content_type, sha256;
  };
  db::Result<std::vector<Wanted>> wanted;
  // The work fills locals by reference, so `live` has to run it before it returns. The list is
  // read in one go, and the connection is not used while photos are fetched.
  live([&](SQLite::Database& conn) {
    wanted = db::guard([&] {
      std::vector<Wanted> rows;
      SQLite::Statement q(conn,
                          "SELECT m.url, m.content_type, m.sha256 FROM backup_photo_manifest m\n         WHERE NOT "
                          "EXISTS (SELECT 1 FROM image_cache c WHERE c.url = m.url)");
      while (q.executeStep())
        rows.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString()});
      return rows;
    });
  });
  if (!wanted) return std::unexpected(sqlite_error(wanted.error()));

  RefillCounts counts;
  for (const Wanted& w : *wanted) {
    const std::string key = "photos/" + w.sha256 + ".age";
    if (!destination.exists(key)) {
      ++counts.missing;
      continue;
    }
    auto file = destination.get(key);
    if (!file) return std::unexpected(file.error());
    auto plain = decrypt(*file, passphrase, require_encrypted);
    // Integrity here means a file that is not encrypted though it must be, and concerns this photo
    // alone. Another error, such as a wrong passphrase, ends the refill.
    if (!plain && plain.error().kind != OffsiteError::Kind::Integrity) return std::unexpected(plain.error());
    if (!plain || util::sha256_hex(*plain) != w.sha256) {
      offsite_log()->warn("offsite refill: photos/{}.age is not the photo the manifest names \u2014 counted missing",
                          w.sha256);
      ++counts.missing;
      continue;
    }
    // Each photo is stored by itself, so an error later on loses none of those before it, and the
    // next run asks only for the rest.
    db::Result<void> stored;
    live([&](SQLite::Database& conn) {
      stored = db::guard([&] {
        SQLite::Statement q(conn,
                            "INSERT OR REPLACE INTO image_cache (url, content_type, bytes, fetched_at)\n             "
                            "VALUES (?1, ?2, ?3, ?4)");
        q.bind(1, w.url);
        q.bind(2, w.content_type);
        q.bind(3, plain->data(), static_cast<int>(plain->size()));
        q.bind(4, std::string(fetched_at));
        q.exec();
      });
    });
    if (!stored) return std::unexpected(sqlite_error(stored.error()));
    ++counts.refilled;
  }
  if (counts.refilled > 0) {
    db::Result<std::int64_t> thumbs;
    live([&](SQLite::Database& conn) { thumbs = images::backfill_thumbs(conn); });
    // The photos are already stored, so a failure here is only logged and the counts are returned
    // all the same.
    if (!thumbs) offsite_log()->warn("offsite refill: thumbnail backfill failed: {}", thumbs.error().message);
  }
  return counts;
}

}  // namespace corvanto::offsite
