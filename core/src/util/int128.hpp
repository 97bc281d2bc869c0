#pragma once
// 128-bit intermediates for money arithmetic (amount × rate and the like), where the product of
// two 64-bit values must not wrap before it is divided back down.
namespace corvanto {

__extension__ typedef __int128 i128;

}  // namespace corvanto
