#pragma once
// The kitchen domain, above lines: sending an order's pending lines to the stations, marking a
// rush, and what the kitchen screens do with tickets (bumps, calls, missed prints, recall, revert,
// re-weigh). Each handler reads only and returns its drafts; the projection keeps kds_tickets,
// kds_ticket_items and ticket_flags from the events.
#include "engine/kitchen/calls.hpp"
#include "engine/kitchen/send.hpp"
#include "engine/kitchen/tickets.hpp"
