#pragma once
// The orders domain, the lowest of the engine's domains: opening an order and changing its header
// (order_header.hpp) and the customer it stamps on one (order_customer.hpp), the guest-count rule
// (guests.hpp), the check that keeps the discounts within what the order comes to
// (discount_room.hpp), voiding, writing off and reopening a whole order, the charges a new order
// is stamped with, whether a command came from the master device, and the reads and guards on an
// order that the domains above share (order_reads.hpp).
#include "engine/orders/charges.hpp"
#include "engine/orders/header_cache.hpp"
#include "engine/orders/discount_room.hpp"
#include "engine/orders/guests.hpp"
#include "engine/orders/master_device.hpp"
#include "engine/orders/order_customer.hpp"
#include "engine/orders/order_header.hpp"
#include "engine/orders/order_number.hpp"
#include "engine/orders/order_reads.hpp"
#include "engine/orders/order_reopen.hpp"
#include "engine/orders/order_void.hpp"
#include "engine/orders/order_write_off.hpp"
