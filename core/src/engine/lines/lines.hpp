#pragma once
// The lines domain, above orders: putting lines on an open order and changing them before the
// kitchen sees them (adding, modifiers, quantity, course, note, removal, splitting a line), lines
// from an outside ticket, comping and voiding a line, discounts, the order's VAT exemption, and
// the arithmetic of a line with the VAT rules behind it (line_totals.hpp), which the domains above
// price their lines with.
#include "engine/lines/add_line.hpp"
#include "engine/lines/change_line.hpp"
#include "engine/lines/comp_void.hpp"
#include "engine/lines/customers_vat.hpp"
#include "engine/lines/discounts.hpp"
#include "engine/lines/external_items.hpp"
#include "engine/lines/line_context.hpp"
#include "engine/lines/line_modifiers.hpp"
#include "engine/lines/line_totals.hpp"
#include "engine/lines/split_line.hpp"
#include "engine/lines/vat_exemption.hpp"
