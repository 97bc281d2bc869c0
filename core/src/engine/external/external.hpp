#pragma once
// The delivery-platform domain, above lines: a platform order received once, accepted into an
// ordinary open local order at the platform's prices and fired to the stations, decided through
// requests the intake service carries out, followed through the platform's states, picked and
// adjusted when it is a basket of goods, and cancelled or not collected.
#include "engine/external/accept.hpp"
#include "engine/external/cancel.hpp"
#include "engine/external/decision.hpp"
#include "engine/external/lines.hpp"
#include "engine/external/picking.hpp"
#include "engine/external/receive.hpp"
#include "engine/external/status.hpp"
