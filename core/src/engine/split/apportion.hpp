#pragma once
// Dividing an amount of money over weights so that the parts add up to it exactly: every division
// of money in a bill split (checks, child orders, charges, discounts, VAT groups) goes through
// here, so no minor unit is ever created or lost.
#include <cstdint>
#include <span>
#include <vector>

namespace corvanto::split {

// Part i is total × weight i / (sum of weights), formed in 128 bits and rounded toward zero;
// weights adding up to zero or less share the total evenly. The units rounding loses go one each
// to the first parts in list order, whatever their weights. One part per weight, in order; no
// weights, no parts. Apportioning the negated total gives the parts negated.
std::vector<std::int64_t> apportion(std::int64_t total, std::span<const std::int64_t> weights);

}  // namespace corvanto::split
