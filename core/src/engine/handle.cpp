// Command admission and handling.
#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/admission.hpp"
#include "projection/apply.hpp"
#include "engine/dispatch.hpp"
#include "engine/inventory/inventory.hpp"
#include "engine/kiosk/kiosk.hpp"
#include "engine/orders/orders.hpp"
#include "queries/order_lists.hpp"
#include "records/json_text.hpp"
#include "util/digest.hpp"
#include "util/try.hpp"

namespace corvanto::engine {

namespace {

using records::RejectionCode;

EngineError forbidden(std::string message) {
  return reject(RejectionCode::Forbidden, std::move(message));
}

// The row's senders. An unknown kind in the kitchen's or the intake's own family is admitted for
// them, so that the dispatcher answers "unknown command type" rather than a misleading refusal
// of the actor; any other unknown kind has no senders.
Senders senders_of(std::string_view kind) {
  if (const DispatchEntry* entry = find_entry(kind)) return entry->senders;
  return Senders{.kitchen = kind.starts_with("ticket."),
                 .intake = kind.starts_with("external_order.")};
}

// The unary plus keeps SQLite on the command-id index: the device index also serves the ORDER
// BY, and choosing it would scan every event the device ever sent.
constexpr const char* kReplayCheck =
    "SELECT epoch, seq, event_id, command_id, business_date, type, v, order_id, payload, "
    "created_at, actor_staff_id, device_id, digest\n"
    "FROM order_events WHERE command_id = ?1 AND +device_id = ?2";
constexpr int kReplayDigestColumn = 12;

// A person and their proof in array form, [staffId, pinProof]: the proof emptied. False when
// `value` is not of that form.
bool blank_array_proof(records::Json& value) {
  if (!value.is_array() || value.size() < 2 || !value[1].is_string()) return false;
  value[1] = "";
  return true;
}

// The members that hold a PIN proof: the proof itself, and an approval, whose array form carries one.
constexpr std::string_view kPinProofKey = "pinProof";
constexpr std::string_view kApprovalKey = "approval";

// Every PIN proof, at any depth, emptied: a stored digest of a proof would let anyone with the
// database test PINs against it offline. A proof is a "pinProof" member, or the second place of
// an approval written as an array.
void blank_pin_proofs(records::Json& value) {
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (key == kPinProofKey && member.is_string())
        member = "";
      else if (key != kApprovalKey || !blank_array_proof(member))
        blank_pin_proofs(member);
    }
  } else if (value.is_array()) {
    for (auto& element : value) blank_pin_proofs(element);
  }
}

// Whether blanking could change the payload. Most commands carry no proof, and copying their
// payload to find that out costs more than the digest itself. A payload in array form may be a
// kind's own [staffId, pinProof].
bool may_carry_proof(const records::Json& value) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items())
      if (key == kPinProofKey || key == kApprovalKey || may_carry_proof(member)) return true;
  } else if (value.is_array()) {
    for (const auto& element : value)
      if (may_carry_proof(element)) return true;
  }
  return false;
}

}  // namespace

std::string command_digest(const records::Command& command) {
  // The text is only hashed: one buffer per thread keeps its room from command to command instead
  // of growing a new string each time.
  thread_local std::string text;
  text.assign(command.type);
  text.push_back('\0');
  if (!command.payload.is_array() && !may_carry_proof(command.payload)) {
    records::append_text(text, command.payload);
  } else {
    records::Json payload = command.payload;
    // A kind that checks its own person's PIN takes [staffId, pinProof] in its array form.
    const DispatchEntry* entry = find_entry(command.type);
    if (!entry || !entry->checks_own_pin || !blank_array_proof(payload)) blank_pin_proofs(payload);
    records::append_text(text, payload);
  }
  std::string digest = util::sha256_hex(text);
  // A rare large command does not keep its room for the rest of the thread's life.
  if (text.capacity() > 64 * 1024) std::string().swap(text);
  return digest;
}

namespace admit {

bool kitchen_may(std::string_view kind) { return senders_of(kind).kitchen; }

Result<void> check_actor(const records::Command& command, const std::optional<Sender>& sender) {
  const auto& actor = command.staff_id;
  const auto& kind = command.type;
  if (actor == "kds" && !kitchen_may(kind))
    return std::unexpected(forbidden(
        "the kds actor may only act on tickets, mark a rush, request platform decisions or almost "
        "ready, or set a pre-order's lead"));
  if (actor == "kiosk" && (!sender || sender->role != "kiosk"))
    return std::unexpected(forbidden(
        "the kiosk actor is stamped by the master on a kiosk's commands; nothing else may claim "
        "it"));
  if (actor == "system")
    return std::unexpected(forbidden("the system actor issues no commands"));
  if (actor == "intake-bridge" && (sender || !senders_of(kind).intake))
    return std::unexpected(forbidden(
        "the intake actor is the master's own service and speaks only for platform orders and "
        "couriers"));
  return {};
}

Result<records::Command> admit(records::Command command, const Sender& sender) {
  const DispatchEntry* entry = find_entry(command.type);
  const Senders senders = senders_of(command.type);
  if (entry && entry->from_device) TRY(entry->from_device(command));
  if (senders.intake_only == IntakeOnly::decision)
    return std::unexpected(forbidden("only the master intake service finalizes platform decisions"));
  if (senders.intake_only == IntakeOnly::record)
    return std::unexpected(forbidden("only the master intake service records what the platform said"));

  if (sender.role == "kds" && !senders.kitchen)
    return std::unexpected(forbidden(
        "a kitchen device may act on tickets, request platform decisions or almost ready, or set a "
        "pre-order's lead"));
  if (sender.role == "agent")
    return std::unexpected(forbidden("an assistant may read, and may not issue commands"));
  if (sender.role == "display")
    return std::unexpected(forbidden("display devices are read-only"));
  if (sender.role == "kiosk") {
    return kiosk::admit(std::move(command), senders.kiosk, sender.device_id);
  }
  if (command.device_id != sender.device_id) command.device_id = sender.device_id;
  return command;
}

}  // namespace admit

Result<Handled> Engine::handle_from(records::Command command,
                                    const std::optional<Sender>& sender) {
  TRY(admit::check_actor(command, sender));
  if (!sender) return handle(std::move(command));
  return handle(TRY(admit::admit(std::move(command), *sender)), true);
}

Result<Handled> EnginePart::handle_from_held(EngineLock::Guard& guard, records::Command command,
                                             const Sender& sender) {
  TRY(admit::check_actor(command, sender));
  return engine_.handle_held(guard, TRY(admit::admit(std::move(command), sender)), true);
}

void EnginePart::note_handled(const Result<Handled>& handled) { engine_.note_handled(handled); }

Result<Handled> Engine::handle(records::Command command, bool from_device) {
  auto handled = [&] {
    auto guard = lock();
    return handle_held(guard, std::move(command), from_device);
  }();
  note_handled(handled);
  return handled;
}

// The erasure register has a lock of its own, never taken under the engine lock.
void Engine::note_handled(const Result<Handled>& handled) {
  if (handled && handled->kind == Handled::Kind::Applied) erasures_.note(handled->events);
}

namespace {

std::optional<std::string> payload_order_id(const records::Command& command) {
  if (!command.payload.is_object()) return std::nullopt;
  const auto found = command.payload.find("orderId");
  if (found == command.payload.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The name staff know the device still replaying the order by (its id where the registry has no
// name); none when no replay holds the order. Nearly always none is: the cache keeps that no
// order is arriving until arriving_orders is written.
db::Result<std::optional<std::string>> arriving_from(EngineState& state, const std::string& order_id) {
  if (state.headers->none_arriving()) return std::nullopt;
  return db::guard([&]() -> std::optional<std::string> {
    static const std::string sql =
        "SELECT (" + queries::arriving_from_sql("?1") + "), NOT EXISTS (SELECT 1 FROM arriving_orders)";
    auto& q = state.statements.get(state.conn, sql.c_str());
    q.bind(1, order_id);
    std::optional<std::string> from;
    if (q.executeStep()) {
      if (!q.getColumn(0).isNull()) from = q.getColumn(0).getString();
      if (q.getColumn(1).getInt() != 0) state.headers->keep_none_arriving();
    }
    q.reset();
    return from;
  });
}

// A tender or close waits while a device still replays its order's offline rows.
Result<void> refuse_settling_while_arriving(EngineState& state, const records::Command& command) {
  const DispatchEntry* entry = find_entry(command.type);
  if (!entry || !entry->settles) return {};
  const auto order = payload_order_id(command);
  if (!order) return {};
  if (const auto from = TRY(arriving_from(state, *order)))
    return std::unexpected(reject(RejectionCode::IllegalState,
                                  "this order is still arriving from " + *from + " \u2014 wait a moment"));
  return {};
}

// A replayed row's order arrives until its last row is in, whether that row is taken or refused.
db::Result<void> note_arriving(SQLite::Database& conn, const std::string& order_id, const std::string& device_id,
                               bool more) {
  return db::guard([&] {
    SQLite::Statement q(conn, more ? "INSERT OR REPLACE INTO arriving_orders (order_id, device_id) VALUES (?1, ?2)"
                                   : "DELETE FROM arriving_orders WHERE order_id = ?1");
    q.bind(1, order_id);
    if (more) q.bind(2, device_id);
    q.exec();
  });
}

// The order a replayed row belongs to: an open names its order only in what it stored.
std::optional<std::string> replayed_order(const records::Command& command, const std::vector<records::Event>& events) {
  if (!events.empty() && events.front().order_id) return events.front().order_id;
  return payload_order_id(command);
}

}  // namespace

Result<Handled> Engine::handle_held(Guard& guard, records::Command command, bool from_device) {
  // Only a paired device's replay of its offline rows says an order is still arriving; no
  // tender or close is among those rows, so none passes the wait by saying so.
  if (!from_device) command.arriving.reset();
  if (!command.arriving) return apply_held(guard, std::move(command), from_device);

  // A row taken now noted its order with its events; one answered from before, or refused, is
  // noted here.
  const bool more = *command.arriving;
  const std::string device_id = command.device_id;
  const records::Command sent = command;
  auto handled = apply_held(guard, std::move(command), from_device);
  if (handled && handled->kind == Handled::Kind::Applied) return handled;
  if (const auto order = replayed_order(sent, handled ? handled->events : std::vector<records::Event>{}))
    TRY(note_arriving(guard->conn, *order, device_id, more));
  return handled;
}

Result<Handled> Engine::apply_held(Guard& guard, records::Command command, bool from_device) {
  auto& conn = guard->conn;
  // Taken before the first read: the command's reads share one snapshot instead of each taking
  // its own, and its events commit with them. Declared before the kept statements so that they
  // are reset before it rolls back.
  CommandScope scope(*guard);
  TRY(scope.begin());
  const db::ActiveStatements kept(conn, guard->statements);
  const config::ActiveSettings settings(conn, *guard->settings, guard->statements);
  if (!guard->headers) guard->headers.reset(new orders::HeaderCache(*guard->settings));
  orders::CachedHeaders cached_headers(conn, *guard->headers);
  // Asked in the command's transaction, so the wait and what it stores see one snapshot.
  TRY(refuse_settling_while_arriving(*guard, command));
  const std::string digest = command_digest(command);

  // Replay: the same command id from the same device is answered with what it stored.
  std::vector<records::Event> earlier;
  std::optional<std::string> earlier_digest;
  Acting earlier_acting;
  TRY(db::guard([&]() -> db::Result<void> {
    auto& q = guard->statements.get(conn, kReplayCheck);
    q.bind(1, command.command_id);
    q.bind(2, command.device_id);
    // Put in order here rather than by the statement: ORDER BY set up a sorter, with a block of
    // its own, on every command, while nearly every command finds no row at all.
    std::pair<std::int64_t, std::int64_t> first{};
    while (q.executeStep()) {
      auto event = TRY(row_to_event(q));
      // The digest rides on the command's first row.
      if (const std::pair at(event.epoch, event.seq); earlier.empty() || at < first) {
        first = at;
        earlier_digest.reset();
        if (q.getColumn(kReplayDigestColumn).isText())
          earlier_digest = q.getColumn(kReplayDigestColumn).getString();
      }
      // One command's events share one actor and one device.
      earlier_acting = {event.actor_staff_id.value_or(""), event.device_id.value_or("")};
      event.actor_staff_id.reset();
      event.device_id.reset();
      earlier.push_back(std::move(event));
    }
    std::sort(earlier.begin(), earlier.end(), [](const records::Event& a, const records::Event& b) {
      return std::pair(a.epoch, a.seq) < std::pair(b.epoch, b.seq);
    });
    if (earlier.empty() || earlier_digest) return {};
    // Stored while digests had a table of their own.
    SQLite::Statement d(conn,
                        "SELECT digest FROM command_digests WHERE command_id = ?1 AND device_id = ?2");
    d.bind(1, command.command_id);
    d.bind(2, command.device_id);
    if (d.executeStep()) earlier_digest = d.getColumn(0).getString();
    return {};
  }));
  if (!earlier.empty()) {
    // A command stored before digests were kept has none and is answered as before.
    if (earlier_digest && *earlier_digest != digest)
      return std::unexpected(reject(RejectionCode::Invariant,
                                    "this command id was already used for a different command"));
    return Handled{Handled::Kind::Duplicate, std::move(earlier), std::move(earlier_acting)};
  }

  auto ctx = TRY(Context::make(conn, guard->statements, command, now_()));
  ctx.from_device = from_device;
  ctx.placed_holds = &guard->placed_holds;
  if (command.staff_id == kiosk::kActor) TRY(kiosk::ceiling(ctx, senders_of(command.type).kiosk));
  // The orders the handler read, read in this transaction, answer the projection of what the
  // command stores for who opened them and on which day.
  projection::KnownOrders known;
  Result<Drafts> decided = [&] {
    const orders::HeaderMemo headers(conn, guard->headers.get());
    auto drafts = dispatch_(ctx);
    headers.add_known(known);
    return drafts;
  }();
  auto drafts = TRY(std::move(decided));
  const DispatchEntry* entry = find_entry(command.type);
  const bool follows = entry && entry->follow_up == FollowUp::pre_order_collect;
  const stock::RangeWatch stock_range(conn);
  auto stored = TRY(append_and_project_then(scope, command.command_id, command.staff_id,
                                            command.device_id, ctx.business_date,
                                            std::move(drafts), follows ? &command : nullptr,
                                            ctx.now, digest, &known));
  TRY(inventory::refuse_stock_leaving_range(stock_range));
  if (command.arriving) {
    if (const auto order = replayed_order(command, stored))
      TRY(note_arriving(conn, *order, command.device_id, *command.arriving));
  }
  TRY(scope.commit(stored));
  cached_headers.committed();
  Acting acting{command.staff_id, command.device_id};
  broadcast_stored(live_, stored, acting);
  return Handled{Handled::Kind::Applied, std::move(stored), std::move(acting)};
}

}  // namespace corvanto::engine
