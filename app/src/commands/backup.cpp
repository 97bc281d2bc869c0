// Backups, the database's upkeep and its statistics; the acts that replace or empty the database
// (restore, clearing the trading history, the two resets) and the training copy.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <shared_mutex>

#include <fmt/format.h>

#include "app_config.hpp"
#include "backup/backup.hpp"
#include "credential_store.hpp"
#include "downloads.hpp"
#include "folder_pick.hpp"
#include "guards.hpp"
#include "handler_table.hpp"
#include "master.hpp"
#include "private_files.hpp"
#include "projection/rebuild.hpp"
#include "runtime/stop.hpp"
#include "startup/startup.hpp"
#include "storage/clear.hpp"
#include "storage/outstanding.hpp"
#include "storage/stats.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::commands {

namespace fs = std::filesystem;

namespace {

auto backup_commands_log() { return util::logger("corvanto_pos_lib::backup"); }

using records::Rejection;
using records::RejectionCode;

template <class T>
using Guarded = std::expected<T, CommandFailure>;

CommandFailure internal_failure(std::string message) { return CommandFailure::internal(std::move(message)); }

// What a command needing the running role hears without one.
CommandFailure without_runtime(AppState& state) {
  if (auto here = refuse_replica(state); !here) return std::move(here.error());
  return internal_failure("device not set up");
}

// `work` on this device's connection under the reader side of the runtime lock and the engine
// lock, released before this returns; `work` answers a Guarded value.
template <class Work>
auto on_device(AppState& state, Work&& work) -> std::invoke_result_t<Work, SQLite::Database&> {
  std::shared_lock lock(state.runtime_lock);
  auto engine = master_engine(state);
  if (!engine) return std::unexpected(without_runtime(state));
  auto guard = engine->lock();
  return std::forward<Work>(work)(guard->conn);
}

// A database read under the device runtime; an error is logged and becomes "internal error".
template <class T, class Read>
Guarded<T> read_on_device(AppState& state, Read&& read) {
  return on_device(state, [&](SQLite::Database& conn) -> Guarded<T> {
    auto result = read(conn);
    if (!result) return std::unexpected(from_database(std::move(result.error())));
    return std::move(*result);
  });
}

// Stored texts may hold bytes that are not UTF-8; they must not break the answer.
Json stats_answer(const storage::DatabaseStats& stats) {
  return Json::parse(storage::to_json(stats).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The inventory of unfinished work; with any, a reason must be stated.
Guarded<storage::Outstanding> require_reason_for_outstanding(AppState& state, std::string_view reason) {
  auto found = read_on_device<storage::Outstanding>(state, [](SQLite::Database& conn) {
    return storage::outstanding(conn);
  });
  if (!found) return found;
  if (found->any() && util::utf8::trim(reason).empty())
    return std::unexpected(CommandFailure::rejected(Rejection::make(
        RejectionCode::IllegalState,
        fmt::format("unfinished work needs a stated reason before it is deleted (open checks: {}, uncounted "
                    "drawers: {}, closes not accepted upstream: {}, offline orders not replayed: {})",
                    found->open_orders, found->open_register_sessions, found->pending_closes,
                    found->pending_offline_commands))));
  return found;
}

// The report beside the backup `backup_name` in `folder`; none (and a warning) when it cannot be
// written, which never stops the act.
std::optional<std::string> write_reset_report(const fs::path& folder, std::string_view backup_name,
                                              std::string_view text) {
  std::string_view stem = backup_name;
  while (stem.ends_with(".db")) stem.remove_suffix(3);
  const fs::path path = folder / (std::string(stem) + ".txt");
  if (auto written = write_private_file(path, text); !written) {
    backup_commands_log()->warn("could not write the reset report to {}: {}", path.string(), written.error());
    return std::nullopt;
  }
  return util::utf8::lossy(path.native());
}

// The statistics, the copy and the report every destructive act takes first, in that order.
struct TakenBackup {
  std::string name;
  std::optional<std::string> report_path;
};

struct ActFacts {
  std::string_view action;  // in the report
  std::string_view reason_word;
  std::string_view refusal;  // when no copy could be taken
};

Guarded<TakenBackup> back_up_before(AppState& state, const fs::path& base, const ActFacts& act,
                                    std::string_view now, std::string_view staff_id, std::string_view reason,
                                    const storage::Outstanding& outstanding) {
  const fs::path live = db_path(state);
  auto stats = read_on_device<storage::DatabaseStats>(state, [&](SQLite::Database& conn) {
    return storage::stats(conn, live);
  });
  if (!stats) return std::unexpected(std::move(stats.error()));
  auto copy = on_device(state, [&](SQLite::Database& conn) -> Guarded<fs::path> {
    auto taken = backup::create(conn, base, now, config::kVersion, act.reason_word);
    if (!taken) {
      backup_commands_log()->error("{}: {}", act.refusal, taken.error().display());
      return std::unexpected(internal_failure(std::string(act.refusal)));
    }
    return std::move(*taken);
  });
  // Without a role there is no copy either: the act's own words, not the guard's.
  if (!copy) return std::unexpected(internal_failure(std::string(act.refusal)));
  TakenBackup taken{copy->filename().string(), std::nullopt};
  const std::string report = storage::render_reset_report(act.action, now, config::kVersion, staff_id, reason,
                                                          *stats, outstanding);
  taken.report_path = write_reset_report(backup::dir(base), taken.name, report);
  return taken;
}


}  // namespace

// --- Statistics and upkeep ------------------------------------------------------------------------

Outcome database_stats(CallContext& call) {
  const auto path = db_path(call.state);
  auto stats = read_on_device<storage::DatabaseStats>(call.state, [&](SQLite::Database& conn) {
    return storage::stats(conn, path);
  });
  if (!stats) return std::unexpected(std::move(stats.error()));
  return stats_answer(*stats);
}

// Compacts, lets other work in, then gathers the statistics afresh.
Outcome compact_database(CallContext& call) {
  auto compacted = read_on_device<std::nullptr_t>(call.state, [](SQLite::Database& conn) -> db::Result<std::nullptr_t> {
    if (auto done = storage::compact(conn); !done) return std::unexpected(std::move(done.error()));
    return nullptr;
  });
  if (!compacted) return std::unexpected(std::move(compacted.error()));
  return database_stats(call);
}

Outcome rebuild_projections(CallContext& call) {
  return on_device(call.state, [](SQLite::Database& conn) -> Outcome {
    auto report = projection::rebuild(conn);
    if (!report) return std::unexpected(internal_failure("rebuild failed: " + report.error().display()));
    return records::to_json(*report);
  });
}

// --- Local copies ----------------------------------------------------------------------------------

Outcome list_backups(CallContext& call) {
  auto files = backup::list(call.state.data_dir);
  if (!files) return std::unexpected(internal_failure("could not list backups: " + files.error().display()));
  return to_answer(*files);
}

Outcome create_backup(CallContext& call) {
  const auto args = CreateBackupArgs::of(call);
  const std::string now = now_iso();
  const std::string reason = args.reason.value_or("manual");
  if (auto here = refuse_replica(call.state); !here) return std::unexpected(std::move(here.error()));
  auto taken = on_device(call.state, [&](SQLite::Database& conn) -> Guarded<backup::BackupFile> {
    auto copy = backup::create(conn, call.state.data_dir, now, config::kVersion, reason);
    if (!copy) {
      backup_commands_log()->error("could not create backup: {}", copy.error().display());
      return std::unexpected(internal_failure("could not create backup"));
    }
    auto described = backup::describe(*copy);
    if (!described) {
      backup_commands_log()->error("could not create backup: {}", described.error().display());
      return std::unexpected(internal_failure("could not create backup"));
    }
    return std::move(*described);
  });
  // A device not set up is not worth a log line, and hears the same words.
  if (!taken) return std::unexpected(internal_failure("could not create backup"));
  return records::to_json(*taken);
}

Outcome delete_backup(CallContext& call) {
  const auto args = DeleteBackupArgs::of(call);
  if (auto allowed = require_permission(call.state, args.actor_staff_id, Permission::DataReset, wording::kDeleteBackup);
      !allowed)
    return std::unexpected(std::move(allowed.error()));
  if (auto removed = backup::remove(call.state.data_dir, args.name); !removed)
    return std::unexpected(internal_failure("could not delete backup: " + removed.error().display()));
  return Json(nullptr);
}

// Into the user's Downloads, never over a file there: a taken name gets "-1", "-2", ... before
// ".db". A reset report beside the copy goes along under the matching ".txt" name.
Outcome export_backup(CallContext& call) {
  const auto args = ExportBackupArgs::of(call);
  if (auto proved = require_proof(call.state, args.actor_staff_id, args.pin_proof, Permission::DataExport,
                                  wording::kExportDatabase);
      !proved)
    return std::unexpected(std::move(proved.error()));
  auto copy = backup::resolve(call.state.data_dir, args.name);
  if (!copy) return std::unexpected(internal_failure("no such backup: " + copy.error().display()));
  const fs::path folder = downloads_folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(internal_failure(fmt::format("could not use {}: {}", folder.string(), ec.message())));
  std::string_view stem = args.name;
  while (stem.ends_with(".db")) stem.remove_suffix(3);
  fs::path target = folder / args.name;
  for (int n = 1; fs::exists(target, ec); ++n) target = folder / fmt::format("{}-{}.db", stem, n);
  if (!fs::copy_file(*copy, target, ec))
    return std::unexpected(internal_failure("could not export the backup: " + ec.message()));
  fs::path report = *copy;
  report.replace_extension("txt");
  if (fs::exists(report, ec)) {
    fs::path report_target = target;
    report_target.replace_extension("txt");
    fs::copy_file(report, report_target, ec);  // the copy matters; its report is a courtesy
  }
  return Json(util::utf8::lossy(target.native()));
}

// The device stops, the file is replaced and the program starts again on it. A failed restore
// leaves the device stopped until the program is started again.
Outcome restore_backup(CallContext& call) {
  const auto args = RestoreBackupArgs::of(call);
  if (auto allowed = refuse_in_training(call.state, "restore backup"); !allowed)
    return std::unexpected(std::move(allowed.error()));
  if (auto here = refuse_replica(call.state); !here) return std::unexpected(std::move(here.error()));
  if (auto proved = require_proof(call.state, args.staff_id, args.pin_proof, Permission::DataReset,
                                  wording::kRestoreBackup);
      !proved)
    return std::unexpected(std::move(proved.error()));
  const std::string now = now_iso();
  const fs::path live = db_path(call.state);
  runtime::stop_runtime(call.state, false);
  if (auto restored = backup::restore(call.state.data_dir, live, args.name, now, config::kVersion); !restored)
    return std::unexpected(internal_failure("restore failed: " + restored.error().display()));
  runtime::restart_program(call.shell);
  return Json(nullptr);
}

// --- Clearing the trading history ------------------------------------------------------------------

Outcome clear_trading_history(CallContext& call) {
  const auto args = ClearTradingHistoryArgs::of(call);
  if (auto allowed = refuse_in_training(call.state, "clear trading history"); !allowed)
    return std::unexpected(std::move(allowed.error()));
  if (auto here = refuse_replica(call.state); !here) return std::unexpected(std::move(here.error()));
  if (auto proved = require_proof(call.state, args.staff_id, args.pin_proof, Permission::DataReset,
                                  wording::kClearHistory);
      !proved)
    return std::unexpected(std::move(proved.error()));
  if (auto named = require_venue_name(call.state, args.confirm_venue_name); !named)
    return std::unexpected(std::move(named.error()));
  auto outstanding = require_reason_for_outstanding(call.state, args.reason);
  if (!outstanding) return std::unexpected(std::move(outstanding.error()));
  const std::string now = now_iso();
  const fs::path live = db_path(call.state);
  constexpr ActFacts kClear{"Clear trading history", "pre_clear",
                            "could not back up before clearing \u2014 nothing was changed"};
  auto taken = back_up_before(call.state, call.state.data_dir, kClear, now, args.staff_id, args.reason, *outstanding);
  if (!taken) return std::unexpected(std::move(taken.error()));

  runtime::stop_runtime(call.state, false);
  db::Result<storage::ClearedHistory> cleared;
  {
    auto conn = startup::open(live);
    if (!conn) return std::unexpected(internal_failure("could not open the database: " + conn.error().message));
    cleared = storage::clear_trading_history(*conn, projection::kProjectedTables);
  }
  if (!cleared) return std::unexpected(internal_failure("clear failed: " + cleared.error().message));
  runtime::restart_program(call.shell);
  return records::to_json(storage::ClearOutcome{*cleared, taken->name, taken->report_path});
}

// --- Resets ------------------------------------------------------------------------------------------

namespace {

// Whether `folder` is one the factory reset must never remove: the file-system root, the home
// folder or a folder above it. Compared after links are resolved, so a link cannot disguise one.
bool holds_home_or_root(const fs::path& folder) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(folder, ec);
  if (ec || real == real.root_path()) return true;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return false;
  const fs::path real_home = fs::weakly_canonical(fs::path(home), ec);
  if (ec) return false;
  auto h = real_home.begin();
  for (auto f = real.begin(); f != real.end(); ++f, ++h)
    if (h == real_home.end() || *f != *h) return false;
  return true;
}

Outcome reset_master_data(AppState& state, Shell* shell, std::string_view confirm_venue_name, std::string_view reason,
                          std::string_view staff_id, bool setup_only) {
  if (auto allowed = refuse_in_training(state, "reset master data"); !allowed)
    return std::unexpected(std::move(allowed.error()));
  if (!setup_only && holds_home_or_root(state.data_dir))
    return std::unexpected(internal_failure(fmt::format(
        "{} is the file-system root, the home folder or a folder above it: this terminal is not erased that way",
        state.data_dir.string())));
  if (auto named = require_venue_name(state, confirm_venue_name); !named)
    return std::unexpected(std::move(named.error()));
  auto outstanding = require_reason_for_outstanding(state, reason);
  if (!outstanding) return std::unexpected(std::move(outstanding.error()));
  const std::string now = now_iso();
  const fs::path live = db_path(state);

  // Beside the data folder, so that the copy outlives even the folder's removal.
  fs::path data = state.data_dir.lexically_normal();
  if (!data.has_filename()) data = data.parent_path();
  if (!data.has_filename() || !data.has_parent_path() || data.parent_path() == data)
    return std::unexpected(internal_failure("no writable location for the backup outside the app data"));
  const fs::path base = data.parent_path() / (data.filename().string() + "-backups");
  std::error_code ec;
  fs::create_directories(base, ec);
  if (ec) return std::unexpected(internal_failure(fmt::format("could not create {}: {}", base.string(), ec.message())));

  const ActFacts act = setup_only ? ActFacts{"Reset venue setup", "pre_setup_reset",
                                             "could not back up before resetting \u2014 nothing was changed"}
                                  : ActFacts{"Erase this terminal", "pre_factory_reset",
                                             "could not back up before resetting \u2014 nothing was changed"};
  auto taken = back_up_before(state, base, act, now, staff_id, reason, *outstanding);
  if (!taken) return std::unexpected(std::move(taken.error()));
  const std::string backup_path = util::utf8::lossy((backup::dir(base) / taken->name).native());

  if (auto cleared = clear_credential_store(state.stores()); !cleared) {
    backup_commands_log()->error("factory reset refused: the credential store did not clear: {}", cleared.error());
    return std::unexpected(internal_failure(fmt::format(
        "this terminal's stored credentials could not be cleared, so nothing was removed \u2014 the backup was "
        "written and the venue is untouched. Try again; if it keeps failing the app data directory has to be "
        "removed by hand. ({})",
        cleared.error())));
  }
  runtime::stop_runtime(state, true);

  if (setup_only) {
    std::optional<std::string> failed;
    if (auto conn = startup::open(live); !conn)
      failed = conn.error().message;
    else if (auto reset = storage::reset_venue_setup(*conn); !reset)
      failed = reset.error().message;
    runtime::restart_program(shell);
    if (failed)
      return std::unexpected(internal_failure(
          "setup reset failed; database changes were rolled back, but connections must be re-established: " +
          *failed));
    return Json(backup_path);
  }
  // Links inside the folder are removed as links, never followed.
  fs::remove_all(state.data_dir, ec);
  if (ec) return std::unexpected(internal_failure("could not clear device data: " + ec.message()));
  runtime::restart_program(shell);
  return Json(backup_path);
}

}  // namespace

Outcome reset_venue_setup(CallContext& call) {
  const auto args = ResetVenueSetupArgs::of(call);
  {
    std::shared_lock lock(call.state.runtime_lock);
    if (!master_engine(call.state)) {
      if (auto here = refuse_replica(call.state); !here) return std::unexpected(internal_failure("master-only operation"));
      return std::unexpected(internal_failure("device not set up"));
    }
  }
  if (auto proved = require_proof(call.state, args.staff_id, args.pin_proof, Permission::DataReset,
                                  wording::kResetTerminal);
      !proved)
    return std::unexpected(std::move(proved.error()));
  return reset_master_data(call.state, call.shell, args.confirm_venue_name, args.reason, args.staff_id, true);
}

Outcome factory_reset_master(CallContext& call) {
  const auto args = FactoryResetMasterArgs::of(call);
  // A replica would tell its master it leaves first.
  if (auto here = refuse_replica(call.state); !here) return std::unexpected(std::move(here.error()));
  if (auto proved = require_proof(call.state, args.staff_id, args.pin_proof, Permission::DataReset,
                                  wording::kResetTerminal);
      !proved)
    return std::unexpected(std::move(proved.error()));
  return reset_master_data(call.state, call.shell, args.confirm_venue_name, args.reason, args.staff_id, false);
}

// --- Training ------------------------------------------------------------------------------------------

namespace {

constexpr const char* kTrainingDb = "training.db";
constexpr const char* kRealProfileFile = "device.real.json";

Outcome training_refusal(std::string message) {
  return std::unexpected(CommandFailure::rejected(Rejection::make(RejectionCode::IllegalState, std::move(message))));
}

}  // namespace

// The real database is only read (copied); the copy is prepared on a connection of its own, and
// the real profile is set aside before the training profile replaces it.
Outcome enter_training(CallContext& call) {
  const auto args = EnterTrainingArgs::of(call);
  AppState& state = call.state;
  if (auto allowed = require_permission(state, args.staff_id, Permission::TrainingStart, wording::kStartTraining);
      !allowed)
    return std::unexpected(std::move(allowed.error()));
  auto real = runtime::load_profile(state.data_dir);
  if (!real) return training_refusal("this device is not set up");
  if (real->training) return training_refusal("this terminal is already in training");
  if (real->role != "master" && real->role != "terminal") return training_refusal("only a terminal can go into training");
  if (real->role != "master") return std::unexpected(internal_failure(std::string(kNotOnReplica)));

  const fs::path copy = state.data_dir / kTrainingDb;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ignored;
    fs::remove(copy.native() + suffix, ignored);
  }
  constexpr std::string_view kNotCopied = "could not copy the venue for training \u2014 nothing was changed";
  auto copied = on_device(state, [&](SQLite::Database& conn) -> Guarded<std::nullptr_t> {
    auto done = db::guard([&] {
      SQLite::Statement q(conn, "VACUUM INTO ?1");
      q.bind(1, util::utf8::lossy(copy.native()));
      q.exec();
    });
    if (!done) {
      (void)from_database(std::move(done.error()));  // logged in full
      return std::unexpected(internal_failure(std::string(kNotCopied)));
    }
    return nullptr;
  });
  if (!copied) return std::unexpected(internal_failure(std::string(kNotCopied)));
  {
    auto conn = startup::open(copy);
    if (!conn) return std::unexpected(internal_failure("could not open the training copy: " + conn.error().message));
    if (auto prepared = storage::prepare_training_copy(*conn, projection::kProjectedTables); !prepared)
      return std::unexpected(internal_failure("could not prepare the training copy: " + prepared.error().message));
  }
  // It holds the device token: written as the profile is, owner only from the start.
  if (auto aside = write_private_file(state.data_dir / kRealProfileFile, runtime::profile_text(*real)); !aside)
    return std::unexpected(internal_failure("could not set the real profile aside: " + aside.error()));
  const runtime::DeviceProfile training{
      .role = "master",
      .device_name = real->device_name,
      .db_file = std::string(kTrainingDb),
      .training = runtime::TrainingInfo{now_iso(), args.staff_id, std::nullopt},
  };
  if (auto saved = runtime::save_profile(state.data_dir, training); !saved)
    return std::unexpected(internal_failure("could not write the training profile: " + saved.error()));
  runtime::stop_runtime(state, false);
  runtime::restart_program(call.shell);
  return Json(nullptr);
}

Outcome leave_training(CallContext& call) {
  AppState& state = call.state;
  auto profile = runtime::load_profile(state.data_dir);
  if (!profile || !profile->training) return training_refusal("this terminal is not in training");
  const runtime::TrainingInfo started = *profile->training;
  const fs::path aside = state.data_dir / kRealProfileFile;
  std::ifstream in(aside, std::ios::binary);
  if (!in) {
    std::error_code ec;
    const std::string why = fs::exists(aside, ec) ? "it cannot be read" : "No such file or directory";
    return std::unexpected(
        internal_failure(fmt::format("the real profile is missing ({}); device.real.json holds it", why)));
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto real = records::read_text<runtime::DeviceProfile>(text.str());
  if (!real) return std::unexpected(internal_failure("the real profile does not parse: " + real.error().text()));
  real->last_training = runtime::TrainingInfo{started.started_at, started.started_by_staff_id, now_iso()};
  if (auto saved = runtime::save_profile(state.data_dir, *real); !saved)
    return std::unexpected(internal_failure("could not restore the real profile: " + saved.error()));
  std::error_code ignored;
  fs::remove(aside, ignored);
  runtime::stop_runtime(state, false);
  runtime::restart_program(call.shell);
  return Json(nullptr);
}

Outcome acknowledge_training_ended(CallContext& call) {
  auto profile = runtime::load_profile(call.state.data_dir);
  if (!profile) return Json(nullptr);
  profile->last_training.reset();
  if (auto saved = runtime::save_profile(call.state.data_dir, *profile); !saved)
    return std::unexpected(internal_failure("could not update the profile: " + saved.error()));
  return Json(nullptr);
}

// --- Folders -----------------------------------------------------------------------------------------

Outcome pick_folder(CallContext& call) {
  if (!call.shell) return Json(nullptr);
  auto chosen = call.shell->pick_folder();
  if (!chosen) return Json(nullptr);
  return Json(folder_text(*chosen));
}

// A phone's own ways of choosing a backup folder and of saving a file; here the file system and
// the folder chooser serve instead.
Outcome backup_pick_folder(CallContext&) {
  return std::unexpected(internal_failure("a backup folder is chosen this way only on a phone"));
}

Outcome save_to_downloads(CallContext& call) {
  (void)SaveToDownloadsArgs::of(call);
  return std::unexpected(internal_failure("saved through the file system on this platform"));
}

}  // namespace corvanto::app::commands
