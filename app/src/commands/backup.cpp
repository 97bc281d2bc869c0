// Backups, the database's upkeep and its statistics; the acts that replace or empty the database
// (restore, clearing the trading history, the two resets) and the training copy.
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <shared_mutex>

#include <openssl/crypto.h>

#include <fmt/format.h>

#include "app_config.hpp"
#include "backup/backup.hpp"
#include "config/rows.hpp"
#include "credential_store.hpp"
#include "downloads.hpp"
#include "folder_pick.hpp"
#include "guards.hpp"
#include "handler_table.hpp"
#include "master.hpp"
#include "offsite/archive.hpp"
#include "offsite/destination.hpp"
#include "offsite/settings.hpp"
#include "offsite_hook.hpp"
#include "private_files.hpp"
#include "projection/rebuild.hpp"
#include "runtime/replica.hpp"
#include "runtime/stop.hpp"
#include "sign_in.hpp"
#include "startup/startup.hpp"
#include "storage/adopt.hpp"
#include "storage/clear.hpp"
#include "storage/outstanding.hpp"
#include "storage/stats.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"
#include "util/try.hpp"

namespace corvanto::app::commands {

namespace fs = std::filesystem;

namespace {

auto backup_commands_log() { return util::logger("corvanto_pos_lib::backup"); }

using records::Rejection;
using records::RejectionCode;

// Either the value or a failure that a command can hand straight back; helpers return it so that
// their errors need no further translation by the caller.
template <class T>
using Guarded = std::expected<T, CommandFailure>;

CommandFailure internal_failure(std::string message) { return CommandFailure::internal(std::move(message)); }

// `work` on this device's own database under the reader side of the runtime lock: the master's
// under the engine lock, a replica's copy under the replica lock, released before this returns;
// `work` answers a Guarded value.
template <class Work>
auto on_device(AppState& state, Work&& work) -> std::invoke_result_t<Work, SQLite::Database&> {
  // Held until this returns, so whoever wants the runtime lock exclusively waits for `work` to
  // finish. `work` must therefore not call on_device or anything else that takes runtime_lock:
  // locking it twice on one thread is undefined for a shared mutex.
  std::shared_lock lock(state.runtime_lock);
  if (auto engine = master_engine(state)) {
    auto guard = engine->lock();
    // The guard goes when this returns, so what `work` answers has to own its data; a reference or
    // view into a row or statement would outlive the lock that protects it.
    return std::forward<Work>(work)(guard->conn);
  }
  if (auto side = replica_side(state))
    return side->store->with([&](replica::Replica& r) { return std::forward<Work>(work)(r.conn()); });
  // Reached when the device has neither role. `work` has not run then, and its result type must be
  // able to hold a CommandFailure.
  return std::unexpected(internal_failure("device not set up"));
}

// A database read under the device runtime; an error is logged and becomes "internal error".
template <class T, class Read>
Guarded<T> read_on_device(AppState& state, Read&& read) {
  // T is named by the caller because `read` answers a database result with its own error type;
  // this lambda is where the one type becomes the other, still under the lock.
  return on_device(state, [&](SQLite::Database& conn) -> Guarded<T> {
    auto result = read(conn);
    if (!result) return std::unexpected(from_database(std::move(result.error())));
    return std::move(*result);
  });
}

// Stored texts may hold bytes that are not UTF-8; they must not break the answer.
Json stats_answer(const storage::DatabaseStats& stats) {
  // Dumping with `replace` puts U+FFFD where bytes are not valid UTF-8, and parsing that text back
  // gives a value that can be dumped again with the strict default, which would throw on the raw
  // bytes.
  return Json::parse(storage::to_json(stats).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The inventory of unfinished work; with any, a reason must be stated.
Guarded<storage::Outstanding> require_reason_for_outstanding(AppState& state, std::string_view reason) {
  auto found = read_on_device<storage::Outstanding>(state, [](SQLite::Database& conn) {
    return storage::outstanding(conn);
  });
  if (!found) return found;
  // A reason that trims to nothing counts as none: one open check and a reason of three blanks is
  // rejected, while with nothing outstanding an empty reason passes. The inventory is returned
  // either way, for the report.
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
  // Repeated endings go too, so "a.db" and "a.db.db" both give "a.txt". For a name with a single
  // ".db", export_backup arrives at the same report name by swapping the extension; change one and
  // the other stops finding the report.
  std::string_view stem = backup_name;
  while (stem.ends_with(".db")) stem.remove_suffix(3);
  const fs::path path = folder / (std::string(stem) + ".txt");
  if (auto written = write_private_file(path, text); !written) {
    backup_commands_log()->warn("could not write the reset report to {}: {}", path.string(), written.error());
    return std::nullopt;
  }
  // A path may hold bytes that are not UTF-8, and this text ends up in a JSON answer, hence the
  // lossy form.
  return util::utf8::lossy(path.native());
}

// The statistics, the copy and the report every destructive act takes first, in that order.
struct TakenBackup {
  // The bare file name of the copy; its folder is backup::dir of the base given to back_up_before.
  std::string name;
  // Empty when the report could not be written. The copy itself exists regardless.
  std::optional<std::string> report_path;
};

// The words in which one destructive act differs from the next. These are views, so they must
// refer to text that outlives the act; the callers here pass literals.
struct ActFacts {
  std::string_view action;  // in the report
  // Handed to backup::create as the reason for the copy, for example "pre_clear".
  std::string_view reason_word;
  std::string_view refusal;  // when no copy could be taken
};

// Runs while the device is still up, since both the statistics and the copy go through on_device.
// `outstanding` comes from require_reason_for_outstanding, called earlier. `now` is shared by the
// copy and the report, so both carry the same time. A failure here must end the act: nothing may
// be deleted without the copy.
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
      // The underlying cause goes to the log alone; the person gets the act's refusal, which also
      // says that nothing was changed.
      backup_commands_log()->error("{}: {}", act.refusal, taken.error().display());
      return std::unexpected(internal_failure(std::string(act.refusal)));
    }
    return std::move(*taken);
  });
  // Without a role there is no copy either: the act's own words, not the guard's.
  if (!copy) return std::unexpected(internal_failure(std::string(act.refusal)));
  TakenBackup taken{copy->filename().string(), std::nullopt};
  // Uses the statistics gathered before the act, because afterwards the figures it describes are
  // gone from the live database.
  const std::string report = storage::render_reset_report(act.action, now, config::kVersion, staff_id, reason,
                                                          *stats, outstanding);
  // Written into the folder that holds the copy, so that the two stay together, also when `base`
  // lies outside the data folder.
  taken.report_path = write_reset_report(backup::dir(base), taken.name, report);
  return taken;
}


// Whoever may see the backups, that is holds "data.export" or "data.reset", may take one; the
// person is the window's, so a signed-out window takes none.
Checked may_take_backup(AppState& state, const std::optional<std::string>& actor) {
  if (!actor) {
    {
      std::shared_lock lock(state.runtime_lock);
      // Asked before the missing sign-in is reported, so a device without a role answers with a
      // plain failure and not a rejection. create_backup tells the two apart by exactly that.
      if (!master_engine(state) && !replica_side(state)) return std::unexpected(internal_failure("device not set up"));
    }
    return std::unexpected(
        CommandFailure::rejected(Rejection::make(RejectionCode::Unauthenticated, std::string(kSignInFirst))));
  }
  auto exporter = require_permission_here(state, *actor, Permission::DataExport, wording::kTakeBackup);
  // Ends here when the export permission is held, and also on a failure that is no rejection, such
  // as a database error, because trying another permission would hide it. A rejection alone leads
  // on to the second question.
  if (exporter || !exporter.error().rejection()) return exporter;
  if (require_permission_here(state, *actor, Permission::DataReset, wording::kTakeBackup)) return {};
  // With both permissions refused the person hears the first refusal, the one about DataExport.
  return exporter;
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
  // nullptr_t stands for "done": read_on_device moves a value out of the result, and a void result
  // has none to move.
  auto compacted = read_on_device<std::nullptr_t>(call.state, [](SQLite::Database& conn) -> db::Result<std::nullptr_t> {
    if (auto done = storage::compact(conn); !done) return std::unexpected(std::move(done.error()));
    return nullptr;
  });
  if (!compacted) return std::unexpected(std::move(compacted.error()));
  // Called after on_device has returned, because it takes the runtime lock and the device's
  // database lock again itself.
  return database_stats(call);
}

// From the log, under the engine lock or the replica lock, so that no command or streamed event
// is applied meanwhile; not when a snapshot brought rows of events that log never held (a replica
// paired after trading began, or the master it became), which the rebuild would drop.
Outcome rebuild_projections(CallContext& call) {
  return on_device(call.state, [](SQLite::Database& conn) -> Outcome {
    auto after = replica::log_starts_after(conn);
    if (!after) return std::unexpected(from_database(std::move(after.error())));
    // An empty optional lets the rebuild go on. A value refuses before projection::rebuild has
    // touched a table, and is quoted in the message. Since the check and the rebuild share one
    // locked step, nothing can change the answer between them.
    if (*after)
      return std::unexpected(internal_failure(fmt::format(
          "rebuild failed: this database's read tables came with a master's snapshot at {}, whose events its own "
          "log does not hold \u2014 rebuilding from that log would lose them",
          **after)));
    auto report = projection::rebuild(conn);
    if (!report) return std::unexpected(internal_failure("rebuild failed: " + report.error().display()));
    return AnswerText::of(*report);
  });
}

// --- Local copies ----------------------------------------------------------------------------------

Outcome list_backups(CallContext& call) {
  auto files = backup::list(call.state.data_dir);
  if (!files) return std::unexpected(internal_failure("could not list backups: " + files.error().display()));
  return to_answer(*files);
}

// A copy prunes the oldest, so taking one is an act of someone who may see the backups.
Outcome create_backup(CallContext& call) {
  const auto args = CreateBackupArgs::of(call);
  const std::string now = now_iso();
  // A caller may name its own reason. Without one the copy is marked "manual", which keeps it
  // apart from the "pre_clear", "pre_setup_reset" and "pre_factory_reset" copies that
  // back_up_before takes.
  const std::string reason = args.reason.value_or("manual");
  if (auto allowed = may_take_backup(call.state, args.actor_staff_id); !allowed) {
    // Before set-up the answer is the copy's own, as for any failure of it.
    if (!allowed.error().rejection()) return std::unexpected(internal_failure("could not create backup"));
    return std::unexpected(std::move(allowed.error()));
  }
  // Taking and describing the copy share one locked step, so no other backup made through
  // on_device, which could prune old files, comes between the two.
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
  return AnswerText::of(*taken);
}

// Asks for DataReset, so someone who may take or export a backup through DataExport alone cannot
// delete one.
Outcome delete_backup(CallContext& call) {
  const auto args = DeleteBackupArgs::of(call);
  TRY(require_permission(call.state, args.actor_staff_id, Permission::DataReset, wording::kDeleteBackup));
  if (auto removed = backup::remove(call.state.data_dir, args.name); !removed)
    return std::unexpected(internal_failure("could not delete backup: " + removed.error().display()));
  return Json(nullptr);
}

// Into the user's Downloads, never over a file there: a taken name gets "-1", "-2", ... before
// ".db". A reset report beside the copy goes along under the matching ".txt" name.
Outcome export_backup(CallContext& call) {
  const auto args = ExportBackupArgs::of(call);
  TRY(require_proof(call.state, args.actor_staff_id, args.pin_proof, Permission::DataExport,
                    wording::kExportDatabase));
  // Comes before anything is created in Downloads. Further down args.name becomes part of the
  // target path, which is acceptable only because resolve has by then matched it to an existing
  // copy.
  auto copy = backup::resolve(call.state.data_dir, args.name);
  if (!copy) return std::unexpected(internal_failure("no such backup: " + copy.error().display()));
  const fs::path folder = downloads_folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(internal_failure(fmt::format("could not use {}: {}", folder.string(), ec.message())));
  // The number has to go before the ending, so the ending is cut off first: "shift.db" becomes
  // "shift", and the second file is "shift-1.db", not "shift.db-1".
  std::string_view stem = args.name;
  while (stem.ends_with(".db")) stem.remove_suffix(3);
  fs::path target = folder / args.name;
  // Starts from the plain name and stops at the first free one: with "a.db" and "a-1.db" taken the
  // result is "a-2.db". If the existence check itself fails it answers false, the loop ends, and
  // the copy below reports the trouble.
  for (int n = 1; fs::exists(target, ec); ++n) target = folder / fmt::format("{}-{}.db", stem, n);
  // Without copy options copy_file refuses an existing target, so a file that appears after the
  // check above is still not overwritten; the export fails instead.
  if (!fs::copy_file(*copy, target, ec))
    return std::unexpected(internal_failure("could not export the backup: " + ec.message()));
  fs::path report = *copy;
  report.replace_extension("txt");
  // Not every copy has a report beside it; a plain one from create_backup gets none there, and the
  // export is then complete without it.
  if (fs::exists(report, ec)) {
    fs::path report_target = target;
    report_target.replace_extension("txt");
    // The report follows the number given to the copy, so "a-1.db" gets "a-1.txt". Should that
    // text file exist already, it stays as it is and the error is dropped.
    fs::copy_file(report, report_target, ec);  // the copy matters; its report is a courtesy
  }
  return Json(util::utf8::lossy(target.native()));
}

// The device stops, the file is replaced and the program starts again on it. A failed restore
// leaves the device stopped until the program is started again.
Outcome restore_backup(CallContext& call) {
  const auto args = RestoreBackupArgs::of(call);
  TRY(refuse_in_training(call.state, "restore backup"));
  TRY(require_proof_here(call.state, args.staff_id, args.pin_proof, Permission::DataReset,
                         wording::kRestoreBackup));
  // A name that names no copy stops nothing.
  if (auto named = backup::resolve(call.state.data_dir, args.name); !named)
    return std::unexpected(internal_failure("restore failed: " + named.error().display()));
  const std::string now = now_iso();
  const fs::path live = db_path(call.state);
  // All checks stand above this line because a refusal there leaves the device serving. The
  // runtime has to let go of the database file before backup::restore puts another in its place.
  runtime::stop_runtime(call.state, false);
  if (auto restored = backup::restore(call.state.data_dir, live, args.name, now, config::kVersion); !restored)
    return std::unexpected(internal_failure("restore failed: " + restored.error().display()));
  runtime::restart_program(call.shell);
  return Json(nullptr);
}

// --- Clearing the trading history ------------------------------------------------------------------

Outcome clear_trading_history(CallContext& call) {
  const auto args = ClearTradingHistoryArgs::of(call);
  TRY(refuse_in_training(call.state, "clear trading history"));
  // The checks run from the person to the facts: proof, then the typed venue name, then the reason
  // for unfinished work. Each one returns at once, so the backup below is taken only for an act
  // that will go ahead.
  TRY(require_proof_here(call.state, args.staff_id, args.pin_proof, Permission::DataReset,
                         wording::kClearHistory));
  TRY(require_venue_name(call.state, args.confirm_venue_name));
  auto outstanding = require_reason_for_outstanding(call.state, args.reason);
  if (!outstanding) return std::unexpected(std::move(outstanding.error()));
  const std::string now = now_iso();
  const fs::path live = db_path(call.state);
  constexpr ActFacts kClear{"Clear trading history", "pre_clear",
                            "could not back up before clearing \u2014 nothing was changed"};
  // Taken through the running device, so it has to come before stop_runtime. Its failure returns
  // with the device still up and the history in place.
  auto taken = back_up_before(call.state, call.state.data_dir, kClear, now, args.staff_id, args.reason, *outstanding);
  if (!taken) return std::unexpected(std::move(taken.error()));

  // From here on a failure returns without restart_program, so the device stays stopped until the
  // program is started again. The copy taken above remains for recovery.
  runtime::stop_runtime(call.state, false);
  db::Result<storage::ClearedHistory> cleared;
  {
    // The runtime's own connection is gone, so the work gets a fresh one. The block closes it
    // before restart_program, so that the new start does not meet a connection still open on the
    // same file.
    auto conn = startup::open(live);
    if (!conn) return std::unexpected(internal_failure("could not open the database: " + conn.error().message));
    cleared = storage::clear_trading_history(*conn, projection::kProjectedTables);
  }
  if (!cleared) return std::unexpected(internal_failure("clear failed: " + cleared.error().message));
  runtime::restart_program(call.shell);
  // Carries what was cleared, the name of the copy and the path of the report; the path is empty
  // when the report could not be written.
  return AnswerText::of(storage::ClearOutcome{*cleared, taken->name, taken->report_path});
}

// --- Resets ------------------------------------------------------------------------------------------

namespace {

// Whether `folder` is one the factory reset must never remove: the file-system root, the home
// folder or a folder above it. Compared after links are resolved, so a link cannot disguise one.
bool holds_home_or_root(const fs::path& folder) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(folder, ec);
  // A folder that cannot be resolved counts as forbidden: the answer decides whether a whole tree
  // is removed, so an error must refuse.
  if (ec || real == real.root_path()) return true;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return false;
  const fs::path real_home = fs::weakly_canonical(fs::path(home), ec);
  if (ec) return false;
  // Compares whole path components, not characters. With the home folder /home/user, the folder
  // /home runs out while all its parts match, giving true. /home/user/data goes past the end of
  // the home path, giving false. /home/us differs in its last part, though a plain text prefix
  // would have matched.
  auto h = real_home.begin();
  for (auto f = real.begin(); f != real.end(); ++f, ++h)
    if (h == real_home.end() || *f != *h) return false;
  return true;
}

// Both resets share this path up to the stop: checks, reason, copy, credentials. After that
// `setup_only` resets the setup inside the database and keeps the folder, while the other case
// removes the whole data folder. On success both answer with the full path of the backup. The
// caller must have checked the person's proof already.
Outcome reset_master_data(AppState& state, Shell* shell, std::string_view confirm_venue_name, std::string_view reason,
                          std::string_view staff_id, bool setup_only) {
  TRY(refuse_in_training(state, "reset master data"));
  // Asked for the factory reset alone, since a setup reset does not remove the folder.
  if (!setup_only && holds_home_or_root(state.data_dir))
    return std::unexpected(internal_failure(fmt::format(
        "{} is the file-system root, the home folder or a folder above it: this terminal is not erased that way",
        state.data_dir.string())));
  TRY(require_venue_name(state, confirm_venue_name));
  auto outstanding = require_reason_for_outstanding(state, reason);
  if (!outstanding) return std::unexpected(std::move(outstanding.error()));
  const std::string now = now_iso();
  const fs::path live = db_path(state);

  // Beside the data folder, so that the copy outlives even the folder's removal.
  fs::path data = state.data_dir.lexically_normal();
  // A path with a trailing slash has an empty last part: "/srv/pos/" becomes "/srv/pos" here.
  // Without this the backup folder's name would be built from nothing and end up inside the data
  // folder.
  if (!data.has_filename()) data = data.parent_path();
  // Refuses a path with no name or no parent, such as "/" or the bare relative name "pos", because
  // there is no neighbouring place to derive from it.
  if (!data.has_filename() || !data.has_parent_path() || data.parent_path() == data)
    return std::unexpected(internal_failure("no writable location for the backup outside the app data"));
  // For example "/srv/pos" gives "/srv/pos-backups". It takes the role that data_dir has for
  // ordinary backups, and backup::dir finds the actual folder from it.
  const fs::path base = data.parent_path() / (data.filename().string() + "-backups");
  std::error_code ec;
  fs::create_directories(base, ec);
  if (ec) return std::unexpected(internal_failure(fmt::format("could not create {}: {}", base.string(), ec.message())));

  const ActFacts act = setup_only ? ActFacts{"Reset venue setup", "pre_setup_reset",
                                             "could not back up before resetting \u2014 nothing was changed"}
                                  : ActFacts{"Erase this terminal", "pre_factory_reset",
                                             "could not back up before resetting \u2014 nothing was changed"};
  // Must come before the credentials are cleared and the runtime is stopped: it needs the running
  // device, and its refusal promises that nothing was changed.
  auto taken = back_up_before(state, base, act, now, staff_id, reason, *outstanding);
  if (!taken) return std::unexpected(std::move(taken.error()));
  // The full path, not just the name, because this copy lies outside the usual backup folder and
  // after a factory reset nothing on the device points to it.
  const std::string backup_path = util::utf8::lossy((backup::dir(base) / taken->name).native());

  // Done for both kinds of reset, while the device still runs and its folder is whole. A store
  // that does not clear thus stops the act before any venue data has gone; later on, credentials
  // could be left behind without their venue.
  if (auto cleared = clear_credential_store(state.stores()); !cleared) {
    backup_commands_log()->error("factory reset refused: the credential store did not clear: {}", cleared.error());
    return std::unexpected(internal_failure(fmt::format(
        "this terminal's stored credentials could not be cleared, so nothing was removed \u2014 the backup was "
        "written and the venue is untouched. Try again; if it keeps failing the app data directory has to be "
        "removed by hand. ({})",
        cleared.error())));
  }
  // Passes true, where the restores, the clearing and the training commands pass false. This is
  // the point after the copy at which a replica's leaving is told to its master.
  runtime::stop_runtime(state, true);

  if (setup_only) {
    // The error is kept instead of returned, so that the program restarts whether or not the reset
    // worked. The connection lives inside the if chain and is closed before that restart.
    std::optional<std::string> failed;
    if (auto conn = startup::open(live); !conn)
      failed = conn.error().message;
    else if (auto reset = storage::reset_venue_setup(*conn); !reset)
      failed = reset.error().message;
    runtime::restart_program(shell);
    // The credentials were cleared above and do not come back with the database's rollback, which
    // is why the message asks for the connections to be set up again.
    if (failed)
      return std::unexpected(internal_failure(
          "setup reset failed; database changes were rolled back, but connections must be re-established: " +
          *failed));
    return Json(backup_path);
  }
  // Links inside the folder are removed as links, never followed.
  fs::remove_all(state.data_dir, ec);
  // Part of the folder may already be gone when this fails. The device is left stopped and not
  // started again on an incomplete folder.
  if (ec) return std::unexpected(internal_failure("could not clear device data: " + ec.message()));
  runtime::restart_program(shell);
  return Json(backup_path);
}

}  // namespace

Outcome reset_venue_setup(CallContext& call) {
  const auto args = ResetVenueSetupArgs::of(call);
  {
    // The role is checked first, so that a replica hears that this is for the master before any
    // proof is asked of it. The block ends the lock before the later steps, which take it again.
    std::shared_lock lock(call.state.runtime_lock);
    if (!master_engine(call.state)) {
      if (replica_side(call.state)) return std::unexpected(internal_failure(std::string(kMasterOnly)));
      return std::unexpected(internal_failure("device not set up"));
    }
  }
  TRY(require_proof(call.state, args.staff_id, args.pin_proof, Permission::DataReset,
                    wording::kResetTerminal));
  return reset_master_data(call.state, call.shell, args.confirm_venue_name, args.reason, args.staff_id, true);
}

// Unlike reset_venue_setup it makes no demand on the role, so a replica can be erased as well.
Outcome factory_reset_master(CallContext& call) {
  const auto args = FactoryResetMasterArgs::of(call);
  // A replica tells its master it leaves, once the copy is taken (reset_master_data).
  TRY(require_proof_here(call.state, args.staff_id, args.pin_proof, Permission::DataReset,
                         wording::kResetTerminal));
  return reset_master_data(call.state, call.shell, args.confirm_venue_name, args.reason, args.staff_id, false);
}

// --- Training ------------------------------------------------------------------------------------------

namespace {

// Serves twice: as the file name inside the data folder and as db_file in the training profile.
// Both have to name the same file for the restart to find the copy.
constexpr const char* kTrainingDb = "training.db";
// Holds the real profile while the training profile is in force. leave_training reads it back, and
// nothing can be restored without it.
constexpr const char* kRealProfileFile = "device.real.json";

// A rejection with IllegalState, not an internal failure: the device works, it is just not in a
// condition for this command.
Outcome training_refusal(std::string message) {
  return std::unexpected(CommandFailure::rejected(Rejection::make(RejectionCode::IllegalState, std::move(message))));
}

}  // namespace

// The real database is only read (copied); the copy is prepared on a connection of its own, and
// the real profile is set aside before the training profile replaces it.
Outcome enter_training(CallContext& call) {
  const auto args = EnterTrainingArgs::of(call);
  AppState& state = call.state;
  TRY(require_permission_here(state, args.staff_id, Permission::TrainingStart, wording::kStartTraining));
  auto real = runtime::load_profile(state.data_dir);
  if (!real) return training_refusal("this device is not set up");
  if (real->training) return training_refusal("this terminal is already in training");
  if (real->role != "master" && real->role != "terminal") return training_refusal("only a terminal can go into training");

  const fs::path copy = state.data_dir / kTrainingDb;
  // Leftovers of an earlier training go first. VACUUM INTO refuses a file that already has
  // content, and an old -wal or -shm must not be taken for part of the new copy.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ignored;
    fs::remove(copy.native() + suffix, ignored);
  }
  constexpr std::string_view kNotCopied = "could not copy the venue for training \u2014 nothing was changed";
  // VACUUM INTO writes one complete file from a consistent view of the database, including what
  // still sits in the write-ahead log, which copying the main file alone could miss. The device's
  // lock is held for the whole copy, so other work waits for it.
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
    // The block closes this connection before the restart opens the same file. A failure here
    // leaves the profile as it was; the unfinished copy is harmless to the real database and the
    // next attempt removes it.
    auto conn = startup::open(copy);
    if (!conn) return std::unexpected(internal_failure("could not open the training copy: " + conn.error().message));
    if (auto prepared = storage::prepare_training_copy(*conn, projection::kProjectedTables, corvanto::config::kTrainingSettings); !prepared)
      return std::unexpected(internal_failure("could not prepare the training copy: " + prepared.error().message));
  }
  // It holds the device token: written as the profile is, owner only from the start.
  if (auto aside = write_private_file(state.data_dir / kRealProfileFile, runtime::profile_text(*real)); !aside)
    return std::unexpected(internal_failure("could not set the real profile aside: " + aside.error()));
  // The role is "master" even on a terminal that follows one, because in training it runs alone on
  // its own copy. The third TrainingInfo value is the end, which is unknown until leave_training
  // fills it in.
  const runtime::DeviceProfile training{
      .role = "master",
      .device_name = real->device_name,
      .db_file = std::string(kTrainingDb),
      .training = runtime::TrainingInfo{now_iso(), args.staff_id, std::nullopt},
  };
  if (auto saved = runtime::save_profile(state.data_dir, training); !saved)
    return std::unexpected(internal_failure("could not write the training profile: " + saved.error()));
  // Last of all, once the copy, the saved real profile and the training profile are in place: the
  // restart reads the profile just written, and each failure above returns with the device still
  // running.
  runtime::stop_runtime(state, false);
  runtime::restart_program(call.shell);
  return Json(nullptr);
}

Outcome leave_training(CallContext& call) {
  AppState& state = call.state;
  auto profile = runtime::load_profile(state.data_dir);
  if (!profile || !profile->training) return training_refusal("this terminal is not in training");
  // Taken from the training profile because the real one was set aside before training began and
  // knows nothing of it.
  const runtime::TrainingInfo started = *profile->training;
  const fs::path aside = state.data_dir / kRealProfileFile;
  std::ifstream in(aside, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // Tells a file that is there but cannot be opened from one that does not exist; the remedy
    // differs.
    const std::string why = fs::exists(aside, ec) ? "it cannot be read" : "No such file or directory";
    return std::unexpected(
        internal_failure(fmt::format("the real profile is missing ({}); device.real.json holds it", why)));
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto real = records::read_text<runtime::DeviceProfile>(text.str());
  if (!real) return std::unexpected(internal_failure("the real profile does not parse: " + real.error().text()));
  // Completes the record with the end time and puts it on the real profile, where it stays until
  // acknowledge_training_ended removes it.
  real->last_training = runtime::TrainingInfo{started.started_at, started.started_by_staff_id, now_iso()};
  if (auto saved = runtime::save_profile(state.data_dir, *real); !saved)
    return std::unexpected(internal_failure("could not restore the real profile: " + saved.error()));
  std::error_code ignored;
  // Removed only after the real profile has been saved, so a failed save leaves this copy in place
  // for another attempt. The training database stays on disk until the next enter_training clears
  // it away.
  fs::remove(aside, ignored);
  runtime::stop_runtime(state, false);
  runtime::restart_program(call.shell);
  return Json(nullptr);
}

// May be called repeatedly: without a profile there is nothing to acknowledge and the answer is
// null, and clearing an absent record changes nothing.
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
  // Null stands both for having no window to ask through and for a chooser that returned no
  // folder, so the caller treats the two alike.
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

// --- Off-site archives -------------------------------------------------------------------------

namespace corvanto::app::commands {

namespace {

using offsite::OffsiteDestination;

// The entry in the credential store that passphrase_for and offsite_passphrase_matches read and
// import_venue writes; they must agree on it.
constexpr std::string_view kPassphraseKey = "backup_passphrase";
constexpr std::string_view kPassphraseNotStored =
    "The destination is known but the passphrase is not stored on this device \u2014 enter it to back up again.";

auto offsite_commands_log() { return util::logger("corvanto_pos_lib::offsite"); }

// Two runs share the scratch folder and the queue: this keeps them apart without the engine lock,
// which a run takes only for the snapshot, the photo rows and the stamps.
std::mutex& offsite_runs() {
  // A static inside a function is created at first use, once even when several threads arrive
  // together, so it does not depend on the order in which globals are set up.
  static std::mutex runs;
  return runs;
}

// Guards the function object in after_snapshot, which may be replaced while a run is about to read
// it.
std::mutex& hook_lock() {
  static std::mutex lock;
  return lock;
}
std::function<void()>& after_snapshot() {
  static std::function<void()> hook;
  return hook;
}

// The stored passphrase, wiped by the holder when it goes.
struct Passphrase {
  std::string text;
  // OPENSSL_cleanse is not optimised away, as a plain memset on memory about to be freed may be.
  // The functions here pass the holder by unique_ptr, so handing it on moves a pointer and not the
  // text.
  ~Passphrase() { OPENSSL_cleanse(text.data(), text.size()); }
};

// The passphrase for a destination: none when its archives are not encrypted; the stored one
// when they are; a failure when they are and none is stored.
Guarded<std::unique_ptr<Passphrase>> passphrase_for(AppState& state, bool encrypted) {
  auto held = std::make_unique<Passphrase>();
  // The credential store is not asked at all in this case, so a missing passphrase is no failure
  // for a destination without encryption.
  if (!encrypted) return held;
  auto stored = state.secrets().get(kPassphraseKey);
  if (!stored) return std::unexpected(internal_failure("the credential store: " + stored.error()));
  // Nothing stored, a value that is no string and an empty string all give the same message. The
  // order matters: get_ref throws on a value of another type, so the type has to be checked before
  // it.
  if (!*stored || !(*stored)->is_string() || (*stored)->get_ref<const std::string&>().empty())
    return std::unexpected(internal_failure(std::string(kPassphraseNotStored)));
  held->text = (*stored)->get<std::string>();
  return held;
}

Guarded<OffsiteDestination> destination_argument(const Json& value) {
  auto d = offsite::destination_from_json(value);
  if (!d) return std::unexpected(internal_failure("invalid destination: " + d.error()));
  return std::move(*d);
}

Guarded<std::unique_ptr<offsite::Destination>> provider_for(const OffsiteDestination& d) {
  auto p = offsite::offsite_provider(d);
  if (!p) return std::unexpected(internal_failure(p.error()));
  return std::move(*p);
}

// What a tick answers when nothing was due: the same shape as a real run's report, with default
// values.
Json empty_run_report() { return records::to_json(offsite::OffsiteRunReport{}); }

std::optional<std::string> newest_business_date(SQLite::Database& conn) {
  auto newest = db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT MAX(business_date) FROM order_events");
    // MAX over an empty table still gives one row, holding NULL, so both the missing row and the
    // NULL have to be handled.
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  });
  // A failed query reads as "no events", so it does not by itself cause a build.
  return newest ? *newest : std::nullopt;
}

// A stamp that cannot be read counts as absent, which makes a build due as soon as there is any
// event.
std::optional<std::string> covered_date(SQLite::Database& conn) {
  auto stamp = offsite::sync_state_get(conn, offsite::kCoveredDate);
  return stamp ? *stamp : std::nullopt;
}

// The caller must hold runtime_lock, as offsite_run and offsite_due do, since the role is looked
// up here without it. The engine comes back as a shared pointer and must be locked separately.
Guarded<std::shared_ptr<engine::Engine>> master_for_offsite(AppState& state) {
  auto engine = master_engine(state);
  if (engine) return engine;
  if (replica_side(state)) return std::unexpected(internal_failure(std::string(kMasterOnly)));
  return std::unexpected(internal_failure("device not set up"));
}

// One run: build when forced or when the log has moved past the covered date, flush, refill,
// stamp. The engine lock is taken for the snapshot, the photo rows, the refill's rows and the
// stamps, each time briefly; the off-site lock is held throughout.
Outcome offsite_run(AppState& state, bool force) {
  const std::string now = now_iso();
  const fs::path data = state.data_dir;
  // Taken before the runtime lock, so a run that waits for another one does not meanwhile hold the
  // runtime lock and keep others from it.
  std::lock_guard one_run(offsite_runs());
  // Kept until the run returns, uploads included, so the engine cannot be replaced halfway; taking
  // this lock exclusively waits for the run.
  std::shared_lock runtime(state.runtime_lock);
  auto engine = master_for_offsite(state);
  if (!engine) return std::unexpected(std::move(engine.error()));
  // Each call locks the engine for just that piece of work, and the captured pointer keeps the
  // engine alive. `work` must not call `live` again, since that would ask for the lock it already
  // holds. Results leave through captured variables because `work` returns nothing.
  const offsite::LiveConnection live = [engine = *engine](const std::function<void(SQLite::Database&)>& work) {
    auto guard = engine->lock();
    work(guard->conn);
  };

  // Filled by the single locked step below, so that destination, encryption setting, dates and
  // snapshot all belong to the same moment.
  std::optional<OffsiteDestination> destination;
  bool encrypted = true;
  bool build = false;
  // Stays empty when no build is wanted; otherwise it carries the snapshot's success or failure
  // out of the lambda.
  std::optional<Guarded<void>> snapped;
  Guarded<std::unique_ptr<Passphrase>> passphrase = std::make_unique<Passphrase>();
  live([&](SQLite::Database& conn) {
    destination = offsite::offsite_destination_of(conn);
    if (!destination) return;
    encrypted = offsite::offsite_encrypted_of(conn);
    passphrase = passphrase_for(state, encrypted);
    if (!passphrase) return;
    const auto newest = newest_business_date(conn);
    const auto covered = covered_date(conn);
    // Compares the dates as text, which is right for dates written year first at a fixed width.
    // With the covered date one day behind the newest event a build is wanted; with both equal it
    // is not, unless forced. Without any event an unforced run builds nothing.
    build = force || (newest && (!covered || *covered < *newest));
    if (!build) return;
    auto taken = offsite::snapshot(conn, data);
    snapped = taken ? Guarded<void>{} : Guarded<void>(std::unexpected(internal_failure(taken.error().display())));
  });
  if (!destination) return std::unexpected(internal_failure("no backup destination is configured"));
  if (!passphrase) return std::unexpected(std::move(passphrase.error()));
  // A view into the text the holder owns, so `passphrase` must stay alive and untouched until the
  // last use of `secret` below.
  const std::string_view secret = (*passphrase)->text;

  std::optional<offsite::QueuedBuild> built;
  if (build) {
    // `build` being true means the lambda got as far as taking the snapshot, so `snapped` holds a
    // value here.
    if (!*snapped) return std::unexpected(std::move(snapped->error()));
    {
      std::function<void()> hook;
      {
        // The hook is copied under its lock and called after releasing it, so it may take its time
        // or even call set_offsite_after_snapshot without blocking itself.
        std::lock_guard held(hook_lock());
        hook = after_snapshot();
      }
      if (hook) hook();
    }
    // Works on the snapshot files and without the engine lock, so the venue can go on trading
    // while the archive is made.
    auto packed = offsite::pack_snapshot(data, secret, now, config::kVersion);
    if (!packed) return std::unexpected(internal_failure(packed.error().display()));
    built = std::move(*packed);
    // Stamped once the archive is packed, before any upload. Later ticks then do not build the
    // same day again; if the upload fails, the queued archive is what makes offsite_due answer
    // true.
    if (built->covered_date)
      live([&](SQLite::Database& conn) { offsite::sync_state_stamp(conn, offsite::kCoveredDate, built->covered_date); });
  }

  // Opened after the build, so a destination that cannot be set up costs the upload but not the
  // archive just made.
  auto target = provider_for(*destination);
  if (!target) return std::unexpected(std::move(target.error()));
  offsite::FlushReport flushed;
  offsite::RefillCounts refill;
  std::optional<std::string> flush_error;
  // A failed flush does not end the run: its text goes into the stamps and into the report, so
  // that the failure can be seen later in offsite_status.
  if (auto done = offsite::flush(live, data, **target, secret); done) {
    flushed = std::move(*done);
    db::Result<bool> needed = false;
    live([&](SQLite::Database& conn) { needed = offsite::refill_needed(conn); });
    // Reached after a successful flush only. A refill that fails is logged and leaves its counts
    // at their defaults; the run still counts as successful.
    if (needed && *needed) {
      auto counts = offsite::refill_photos(live, **target, secret, encrypted, now);
      if (counts)
        refill = *counts;
      else
        offsite_commands_log()->warn("offsite: photo refill failed: {}", counts.error().display());
    }
  } else {
    flush_error = done.error().display();
  }

  live([&](SQLite::Database& conn) {
    // Read before any stamp is written: whether the stamps belong to the configured destination
    // would come out differently once kLastDestination has been overwritten below.
    const auto raw = offsite::offsite_destination_raw(conn);
    auto current = offsite::offsite_stamps_current(conn);
    const bool is_current = current && *current;
    if (!flush_error) {
      // A success needs evidence for this destination: something uploaded now, or stamps that are
      // already its own. After a change of destination with an empty queue neither holds, so no
      // success is recorded for a place that has received nothing; just the error is cleared.
      if (!flushed.uploaded.empty() || is_current) {
        offsite::sync_state_stamp(conn, offsite::kLastDestination, raw);
        offsite::sync_state_stamp(conn, offsite::kLastOk, now);
        if (!flushed.uploaded.empty()) offsite::sync_state_stamp(conn, offsite::kLastArchive, flushed.uploaded.back());
      }
      offsite::sync_state_stamp(conn, offsite::kLastError, std::nullopt);
    } else {
      // The time and archive of the last success belong to another destination. They go before
      // kLastDestination is renamed, or the old success would appear to be the new one's.
      if (!is_current) {
        offsite::sync_state_stamp(conn, offsite::kLastOk, std::nullopt);
        offsite::sync_state_stamp(conn, offsite::kLastArchive, std::nullopt);
      }
      offsite::sync_state_stamp(conn, offsite::kLastDestination, raw);
      offsite::sync_state_stamp(conn, offsite::kLastError, flush_error);
    }
  });
  // Counted after the flush, so it shows what is still waiting. A queue that cannot be read is
  // reported as 0.
  auto waiting = offsite::queued(data);
  const std::int64_t queued = waiting ? static_cast<std::int64_t>(waiting->size()) : 0;
  // An upload failure travels in `error` within a successful answer, because the archive may have
  // been built and queued all the same. Command failures are kept for runs that ended before this
  // point.
  return AnswerText::of(offsite::OffsiteRunReport{
      .built = std::move(built),
      .uploaded = std::move(flushed.uploaded),
      .photos_uploaded = flushed.photos_uploaded,
      .photos_skipped = flushed.photos_skipped,
      .pruned = std::move(flushed.pruned),
      .photos_refilled = refill.refilled,
      .photos_missing = refill.missing,
      .queued = queued,
      .error = std::move(flush_error),
  });
}

// Whether a tick has anything to do; read under the engine lock.
Guarded<bool> offsite_due(AppState& state) {
  std::shared_lock runtime(state.runtime_lock);
  auto engine = master_for_offsite(state);
  if (!engine) return std::unexpected(std::move(engine.error()));
  auto guard = (*engine)->lock();
  SQLite::Database& conn = guard->conn;
  // No destination means nothing to do, so a regular tick stays quiet where offsite_run would
  // fail.
  if (!offsite::offsite_destination_of(conn)) return false;
  // Archives left from an earlier failed upload make a tick due even on a day without new events.
  if (auto waiting = offsite::queued(state.data_dir); waiting && !waiting->empty()) return true;
  if (auto needed = offsite::refill_needed(conn); needed && *needed) return true;
  const auto covered = covered_date(conn);
  const auto newest = newest_business_date(conn);
  // Without a single event there is nothing to cover, whatever the stamp says.
  if (!newest) return false;
  return !covered || *covered < *newest;
}

}  // namespace

// Takes effect from the next run that has not yet copied the hook; an empty function switches it
// off.
void set_offsite_after_snapshot(std::function<void()> hook) {
  std::lock_guard held(hook_lock());
  after_snapshot() = std::move(hook);
}

Outcome offsite_backup_now(CallContext& call) { return offsite_run(call.state, true); }

Outcome offsite_tick(CallContext& call) {
  auto due = offsite_due(call.state);
  if (!due) return std::unexpected(std::move(due.error()));
  if (!*due) return empty_run_report();
  // The run decides again for itself whether to build, under its own locks, so it does not matter
  // if another run did the work after offsite_due had answered.
  return offsite_run(call.state, false);
}

// Tests the destination given in the arguments, not the configured one, so it can be tried before
// it is saved.
Outcome offsite_probe(CallContext& call) {
  const auto args = OffsiteProbeArgs::of(call);
  auto destination = destination_argument(args.destination);
  if (!destination) return std::unexpected(std::move(destination.error()));
  auto target = provider_for(*destination);
  if (!target) return std::unexpected(std::move(target.error()));
  if (auto probed = (*target)->probe(); !probed) return std::unexpected(internal_failure(probed.error().display()));
  return Json(nullptr);
}

Outcome offsite_status(CallContext& call) {
  const fs::path data = call.state.data_dir;
  return with_own_conn(call.state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant) -> Outcome {
    auto current = offsite::offsite_stamps_current(conn);
    if (!current) return std::unexpected(from_database(std::move(current.error())));
    const auto destination = offsite::offsite_destination_of(conn);
    offsite::OffsiteStatus status;
    status.destination = destination ? Json::parse(offsite::destination_text(*destination)) : Json(nullptr);
    // Stamps of a former destination are not shown: after a change the three fields keep their
    // defaults until a run has stamped the new one.
    if (*current) {
      // The two arrays are matched by position, so a field and its key have to be added or moved
      // together, and the loop's bound with them.
      std::optional<std::string>* stamps[] = {&status.last_ok, &status.last_archive, &status.last_error};
      const std::string_view keys[] = {offsite::kLastOk, offsite::kLastArchive, offsite::kLastError};
      for (int i = 0; i < 3; ++i) {
        auto v = offsite::sync_state_get(conn, keys[i]);
        if (!v) return std::unexpected(from_database(std::move(v.error())));
        *stamps[i] = std::move(*v);
      }
    }
    auto waiting = offsite::queued(data);
    status.queued = waiting ? static_cast<std::int64_t>(waiting->size()) : 0;
    status.encrypted = offsite::offsite_encrypted_of(conn);
    return AnswerText::of(status);
  });
}

namespace {

// The archives the destination holds, as `archives_from_names` lists them.
Outcome archives_at(const OffsiteDestination& destination) {
  auto target = provider_for(destination);
  if (!target) return std::unexpected(std::move(target.error()));
  auto names = (*target)->list("archives");
  if (!names) return std::unexpected(internal_failure(names.error().display()));
  return AnswerText::of(offsite::archives_from_names(std::move(*names)));
}

}  // namespace

Outcome offsite_list_archives(CallContext& call) {
  // Only the setting is read on the connection; the listing, which may go over the network,
  // happens after with_own_conn has returned.
  std::optional<OffsiteDestination> destination;
  auto read = with_own_conn(call.state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant) -> Outcome {
    destination = offsite::offsite_destination_of(conn);
    return Json(nullptr);
  });
  if (!read) return read;
  // Having no destination is an ordinary state for this list, so it answers an empty array and not
  // a failure.
  if (!destination) return Json::array();
  return archives_at(*destination);
}

// Typed again to print the recovery sheet: said to match only when it is the stored one.
Outcome offsite_passphrase_matches(CallContext& call) {
  const auto args = OffsitePassphraseMatchesArgs::of(call);
  TRY(require_permission(call.state, args.actor_staff_id, Permission::DataReset, "printing the recovery sheet"));
  auto stored = call.state.secrets().get(kPassphraseKey);
  if (!stored) return std::unexpected(internal_failure("the credential store: " + stored.error()));
  if (!*stored || !(*stored)->is_string()) return Json(false);
  const std::string& held = (*stored)->get_ref<const std::string&>();
  const std::string& typed = args.passphrase;
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must be equal
  // before it is called; its running time does not depend on where the bytes differ. An empty
  // stored value matches nothing, not even an empty entry.
  return Json(!held.empty() && held.size() == typed.size() && CRYPTO_memcmp(held.data(), typed.data(), held.size()) == 0);
}

// Needs no database on this device: the destination comes with the call, so it serves a device
// that has yet to import its venue.
Outcome import_list_archives(CallContext& call) {
  const auto args = ImportListArchivesArgs::of(call);
  auto destination = destination_argument(args.destination);
  if (!destination) return std::unexpected(std::move(destination.error()));
  return archives_at(*destination);
}

// A new device carries on as the venue's master from the archive: staged, restored as the venue
// database, made this device's own (new epoch, tokens cleared), stamped, and started.
Outcome import_venue(CallContext& call) {
  const auto args = ImportVenueArgs::of(call);
  AppState& state = call.state;
  {
    // Either a running device or a saved profile refuses the import, since the restore below would
    // replace the venue's database. The lock ends with the block and is not held during the
    // download.
    std::shared_lock lock(state.runtime_lock);
    if (state.runtime || runtime::load_profile(state.data_dir))
      return std::unexpected(internal_failure("this device already holds a venue"));
  }
  auto destination = destination_argument(args.destination);
  if (!destination) return std::unexpected(std::move(destination.error()));
  // Kept as text for the comparison with the destination stored inside the imported database,
  // further down.
  const std::string imported_from = offsite::destination_text(*destination);
  auto target = provider_for(*destination);
  if (!target) return std::unexpected(std::move(target.error()));
  auto staged = offsite::stage_archive_into_backups(state.data_dir, **target, args.name, args.passphrase, false);
  if (!staged) {
    // A wrong passphrase is something the person can correct, so it becomes a rejection; other
    // staging errors are reported as internal failures.
    if (staged.error().kind == offsite::OffsiteError::Kind::Decrypt)
      return std::unexpected(CommandFailure::rejected(
          Rejection::make(RejectionCode::Unauthenticated, "the passphrase does not open this backup")));
    return std::unexpected(internal_failure(staged.error().display()));
  }
  // Must be the same file name as db_file in the profile saved below, or start_master would open a
  // different database.
  const fs::path live = state.data_dir / "corvanto.db";
  const std::string now = now_iso();
  if (auto restored = backup::restore(state.data_dir, live, *staged, now, config::kVersion); !restored)
    return std::unexpected(internal_failure("restore failed: " + restored.error().display()));
  {
    // The adoption and the stamps are written before the engine exists, on a connection that the
    // block closes before start_master opens the file.
    auto conn = startup::open(live);
    if (!conn) return std::unexpected(internal_failure(conn.error().message));
    if (auto adopted = storage::adopt_imported_venue(*conn); !adopted)
      return std::unexpected(internal_failure(adopted.error().message));
    const auto own = offsite::offsite_destination_raw(*conn);
    // The archive brought the old device's stamps with it. They are set anew when the venue's own
    // destination is the one it was imported from, since that place then demonstrably holds an
    // archive.
    if (own && offsite::same_destination(*own, imported_from)) {
      std::optional<offsite::OffsiteArchive> newest;
      if (auto names = (*target)->list("archives"); names && !names->empty())
        newest = offsite::archives_from_names(std::move(*names)).front();
      // If the destination cannot be listed now, the imported archive itself stands in; it has no
      // time here, so `now` becomes the time of the last success.
      if (!newest) newest = offsite::OffsiteArchive{args.name, std::nullopt};
      offsite::sync_state_stamp(*conn, offsite::kLastDestination, own);
      offsite::sync_state_stamp(*conn, offsite::kLastOk, newest->created_at.value_or(now));
      offsite::sync_state_stamp(*conn, offsite::kLastArchive, newest->name);
    } else {
      // The venue backs up to another place, or to none, so the stamps that came along would claim
      // a success this import knows nothing about.
      for (auto key : {offsite::kLastDestination, offsite::kLastOk, offsite::kLastArchive})
        offsite::sync_state_stamp(*conn, key, std::nullopt);
    }
    offsite::sync_state_stamp(*conn, offsite::kLastError, std::nullopt);
  }
  // Saved after the database is restored and adopted. Until then the device has no profile, so a
  // failed import can simply be started again; afterwards the check at the top refuses.
  const runtime::DeviceProfile profile{.role = "master", .db_file = std::string("corvanto.db")};
  if (auto saved = runtime::save_profile(state.data_dir, profile); !saved)
    return std::unexpected(internal_failure("could not save profile: " + saved.error()));
  // The passphrase that opened the archive is the venue's from now on.
  if (!args.passphrase.empty())
    if (auto kept = state.secrets().put(kPassphraseKey, Json(args.passphrase)); !kept)
      offsite_commands_log()->warn("import: the passphrase could not be stored: {}", kept.error());
  if (!call.shell) return std::unexpected(internal_failure("could not start master: no window shell"));
  // There is no old runtime to stop, so the master starts within the running program, where the
  // other restores restart it.
  auto started = runtime::start_master(*call.shell, state.data_dir, *profile.db_file);
  if (!started) return std::unexpected(internal_failure("could not start master: " + started.error()));
  replace_runtime(state, std::move(*started));
  return AnswerText::of(profile.public_form());
}

// The archive is staged while the device keeps serving; only then does the device stop, the
// file get replaced and the program start again on it.
Outcome offsite_restore(CallContext& call) {
  const auto args = OffsiteRestoreArgs::of(call);
  AppState& state = call.state;
  TRY(refuse_in_training(state, "offsite restore"));
  TRY(require_proof_here(state, args.staff_id, args.pin_proof, Permission::DataReset, wording::kRestoreBackup));
  std::optional<OffsiteDestination> destination;
  bool encrypted = true;
  // Destination and encryption setting are read together, so that the passphrase chosen next fits
  // the destination.
  auto read = with_own_conn(state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant) -> Outcome {
    destination = offsite::offsite_destination_of(conn);
    encrypted = offsite::offsite_encrypted_of(conn);
    return Json(nullptr);
  });
  if (!read) return read;
  if (!destination) return std::unexpected(internal_failure("no backup destination is configured"));
  auto target = provider_for(*destination);
  if (!target) return std::unexpected(std::move(target.error()));
  auto passphrase = passphrase_for(state, encrypted);
  if (!passphrase) return std::unexpected(std::move(passphrase.error()));
  // The result names a copy in the local backup folder, so from here on the restore goes the same
  // way as restore_backup.
  auto staged = offsite::stage_archive_into_backups(state.data_dir, **target, args.name, (*passphrase)->text, encrypted);
  if (!staged) return std::unexpected(internal_failure(staged.error().display()));
  // Releases the connection to the destination, which is no longer needed, before the device is
  // stopped.
  target->reset();
  const std::string now = now_iso();
  const fs::path live = db_path(state);
  // Everything that can fail for reasons outside this device, such as the download or the
  // passphrase, lies above. A failure below leaves the device stopped until the program is started
  // again.
  runtime::stop_runtime(state, false);
  if (auto restored = backup::restore(state.data_dir, live, *staged, now, config::kVersion); !restored)
    return std::unexpected(internal_failure("restore failed: " + restored.error().display()));
  runtime::restart_program(call.shell);
  return Json(nullptr);
}

}  // namespace corvanto::app::commands
