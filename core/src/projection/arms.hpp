#pragma once
// Every arm that exists: the order, line, payment, kitchen and change arms through their areas'
// headers (arms_*.hpp), and the shift, label and kiosk arms declared here. apply.cpp ties each
// arm to its event kind.
#include "projection/arms_changes.hpp"
#include "projection/arms_inventory.hpp"
#include "projection/arms_kitchen.hpp"
#include "projection/arms_lines.hpp"
#include "projection/arms_orders.hpp"
#include "projection/arms_payments.hpp"
#include "projection/replay.hpp"
#include "records/kiosk.hpp"
#include "records/labels.hpp"
#include "records/timeclock.hpp"

namespace corvanto::projection::arms {

using records::Event;

// Shifts.
Applied clocked_in(Replay&, const Event&, const records::ShiftClockedInPayload&);
Applied clocked_out(Replay&, const Event&, const records::ShiftClockedOutPayload&);
Applied corrected(Replay&, const Event&, const records::ShiftCorrectedPayload&);
Applied shift_added(Replay&, const Event&, const records::ShiftAddedPayload&);
Applied shift_voided(Replay&, const Event&, const records::ShiftVoidedPayload&);

// Shelf and price labels.
Applied shelf_label_bound(Replay&, const Event&, const records::ShelfLabelBoundPayload&);
Applied shelf_label_unbound(Replay&, const Event&, const records::ShelfLabelUnboundPayload&);
Applied price_label_printed(Replay&, const Event&, const records::PriceLabelPrintedPayload&);

// Kiosk pause ("kiosk.paused" and "kiosk.resumed").
Applied kiosk_pause_changed(Replay&, const Event&, const records::KioskPauseChangedPayload&);
// Each kiosk's latest maintenance ("kiosk.maintenance").
Applied kiosk_maintenance_recorded(Replay&, const Event&, const records::KioskMaintenanceRecordedPayload&);

}  // namespace corvanto::projection::arms
