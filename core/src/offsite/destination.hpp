#pragma once
// Where archives go: a `Destination` holding "archives/<name>" and "photos/<sha256>.age"; its one
// kind here is a folder (`LocalPath`: a local disk, a USB disk or a mounted share). The queue's
// flush to it, the day / ISO-week / month retention, and the staging of an archive back into the
// local backups folder for a restore.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "offsite/archive.hpp"

namespace corvanto::offsite {

class Destination {
 public:
  virtual ~Destination() = default;
  // Succeeds when the destination can be written.
  virtual Result<void> probe() = 0;
  // Replaces what the key held, never leaving a half-written file under the key.
  virtual Result<void> put(std::string_view key, std::string_view bytes) = 0;
  virtual bool exists(std::string_view key) = 0;
  virtual Result<std::string> get(std::string_view key) = 0;
  virtual Result<void> remove(std::string_view key) = 0;
  // The names of the regular files directly in the folder `prefix`, ascending by bytes; none for
  // an absent folder.
  virtual Result<std::vector<std::string>> list(std::string_view prefix) = 0;
};

class LocalPath final : public Destination {
 public:
  explicit LocalPath(std::filesystem::path root) : root_(std::move(root)) {}

  // root joined with `key`, refused ("bad relative path: ...") for an empty segment, a ".."
  // segment or a colon anywhere, so that no key leaves the folder.
  Result<std::filesystem::path> abs(std::string_view key) const;

  Result<void> probe() override;
  Result<void> put(std::string_view key, std::string_view bytes) override;
  bool exists(std::string_view key) override;
  Result<std::string> get(std::string_view key) override;
  Result<void> remove(std::string_view key) override;
  Result<std::vector<std::string>> list(std::string_view prefix) override;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

struct FlushReport {
  std::vector<std::string> uploaded;
  std::vector<std::string> pruned;
  std::int64_t photos_uploaded = 0;
  std::int64_t photos_skipped = 0;
};

// The archives waiting in data_dir/"offsite-queue" (".age" files), oldest first.
Result<std::vector<std::string>> queued(const std::filesystem::path& data_dir);

// Probes, sends each queued archive (leaving the queue only once the destination lists it), sends
// each cached photo the destination lacks, then prunes by `retention_losers`. The live connection
// is taken only to read the photo rows.
Result<FlushReport> flush(const LiveConnection& live, const std::filesystem::path& data_dir, Destination& destination,
                          std::string_view passphrase);

// The archive names to delete: all but the newest of each of the 7 newest dates, the 4 newest ISO
// weeks and the 12 newest months, newest first. Names not of the archive form are never losers.
std::vector<std::string> retention_losers(const std::vector<std::string>& names);

// Fetches "archives/<name>", opens and unpacks it into data_dir/"backups" under the name without
// ".zst.age" after an integrity check; answers the local copy's name.
Result<std::string> stage_archive_into_backups(const std::filesystem::path& data_dir, Destination& destination,
                                               std::string_view name, std::string_view passphrase,
                                               bool require_encrypted);

}  // namespace corvanto::offsite
