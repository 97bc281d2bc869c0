#pragma once
// The purchasing arm; the stock ledger's are in projection/stock_ledger.hpp. The three stock kinds
// once written in whole units are brought to thousandths on a copy before they are read.
#include "projection/replay.hpp"
#include "records/inventory.hpp"
#include "records/purchasing.hpp"
#include "projection/stock_ledger.hpp"

namespace corvanto::projection::arms {

// Every purchasing kind: the whole event goes to the purchasing projection, which reads the payload
// as its document and files it.
Applied purchasing_event(Replay&, const records::Event&, bool needs_order_id);

}  // namespace corvanto::projection::arms
