#pragma once
// The split domain, above payments: splitting an open bill into checks paid one by one or into
// child orders paid and closed on their own, and taking the split back while nothing of it is
// paid; changing an order's type in place, and correcting the type of a paid, closed order.
#include "engine/split/bill_split.hpp"
#include "engine/split/child_orders.hpp"
#include "engine/split/correct_type.hpp"
#include "engine/split/type_change.hpp"
