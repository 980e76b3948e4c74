// What the C++ library of Debian's emscripten (libc++ 13) lacks of C++20
// and the game uses, given to every source of the web build by the compiler
// (-include, platform/web/web.cmake), so that the game's own sources stay
// exactly as they are on every other platform.
#pragma once

#ifdef __cplusplus
#include <version>

#ifndef __cpp_lib_bit_cast
#include <type_traits>

namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
             is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
#endif
