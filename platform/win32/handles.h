// Shared by the pass-through files: the real system headers and the mapping
// between our opaque handles and the system's own.
//
// Include this after the platform/ headers: the system headers define many of
// our constants' names (WM_KEYDOWN, DDERR_..., RGB) as macros, so from here on
// those names mean the system's values and ours are not spelled out.
#pragma once

#include <cstdint>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace plat::win32 {

// Our handles are pointers to records of our own that are never looked into
// here: the value of each is the system's handle itself.
template <class To, class From>
inline To handle(From from) {
    return reinterpret_cast<To>(reinterpret_cast<uintptr_t>(from));
}

}  // namespace plat::win32
