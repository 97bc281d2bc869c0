#pragma once
// The write step of each arm that exists, by area; kinds.cpp ties them to their kinds.
#include "engine/timeclock.hpp"
#include "projection/payloads.hpp"
#include "projection/replay.hpp"

namespace corvanto::projection::arms {

namespace tc = engine::timeclock;
using records::Event;

// Shifts.
Applied clocked_in(Replay&, const Event&, const tc::ShiftClockedInPayload&);
Applied clocked_out(Replay&, const Event&, const tc::ShiftClockedOutPayload&);
Applied corrected(Replay&, const Event&, const tc::ShiftCorrectedPayload&);
Applied shift_added(Replay&, const Event&, const tc::ShiftAddedPayload&);
Applied shift_voided(Replay&, const Event&, const tc::ShiftVoidedPayload&);

// Shelf and price labels.
Applied shelf_label_bound(Replay&, const Event&, const ShelfLabelBoundPayload&);
Applied shelf_label_unbound(Replay&, const Event&, const ShelfLabelUnboundPayload&);
Applied price_label_printed(Replay&, const Event&, const PriceLabelPrintedPayload&);

// Kiosk pause ("kiosk.paused" and "kiosk.resumed").
Applied kiosk_pause_changed(Replay&, const Event&, const KioskPauseChangedPayload&);

}  // namespace corvanto::projection::arms
