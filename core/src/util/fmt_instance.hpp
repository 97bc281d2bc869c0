#pragma once
// fmt's formatting engine is compiled in its shared library, but spdlog's log calls reach it
// through a template, so every unit that logs compiled its own copy: the engine with a writer for
// every argument type (integers, the float and double algorithms), about 60 kB of code per unit.
// The library's copy serves them all. Included through the precompiled header.
#include <fmt/format.h>

extern template void fmt::detail::vformat_to<char>(fmt::detail::buffer<char>&, fmt::string_view,
                                                   fmt::basic_format_args<fmt::format_context>,
                                                   fmt::detail::locale_ref);
