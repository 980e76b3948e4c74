// The demos shipped with the page, which its Watch a demo offers: web.cmake
// copies them beside the page in demos/ and defines this list from them,
// each with its length read from its "# ticks N" line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::web {

struct ShippedDemo {
    const char* path;   // where the page has it, as ?watch= names it
    const char* label;  // what it shows, in a visitor's words
    uint64_t ticks;
};

extern const ShippedDemo SHIPPED_DEMOS[];
extern const size_t SHIPPED_DEMO_COUNT;

}  // namespace plat::web
