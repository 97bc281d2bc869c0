#pragma once
// The payments domain, above lines: taking a payment (a tender), closing an order that is paid up
// or voiding one never used, giving money back from a tender, completing a tender afterwards with
// a tip or its fiscal and card-terminal references, goods returned from a closed order, the
// venue's cash drawer (register sessions, cash moves, drawer openings, training periods), and the
// reads of checks and of the open register session (payment_reads.hpp).
#include "engine/payments/payment_reads.hpp"
#include "engine/payments/register.hpp"
#include "engine/payments/returns.hpp"
#include "engine/payments/tender_apply.hpp"
#include "engine/payments/tender_close.hpp"
#include "engine/payments/tender_refund.hpp"
#include "engine/payments/tender_tips.hpp"
