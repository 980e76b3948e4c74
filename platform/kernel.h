// The kernel services: the millisecond count, the calendar time, debugger
// output, the program's own resources, local memory and the old-style file
// calls used by the bitmap file fallback.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace plat {

// Milliseconds since some start; wraps as an unsigned 32-bit number.
DWORD GetTickCount();
// Called by code that waits by reading the clock in a loop, between reads.
// It gives the processor away for about a millisecond (one millisecond of
// virtual time on the headless backend).
void idle();
// Seconds of the calendar time.
uint32_t calendarSeconds();

void OutputDebugStringA(const char* text);

HMODULE GetModuleHandleA(const char* name);

// Resource types other than names are small numbers passed as pointers.
inline const char* makeIntResource(uintptr_t id) { return reinterpret_cast<const char*>(id); }
inline const char* const RT_BITMAP = makeIntResource(2);

HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// Local memory.
constexpr uint32_t LMEM_ZEROINIT = 0x40;
void* LocalAlloc(uint32_t flags, size_t bytes);
void* LocalFree(void* memory);

// Files.
using HFILE = int32_t;
constexpr HFILE HFILE_ERROR = -1;
constexpr int OF_READ = 0;
HFILE _lopen(const char* path, int mode);
uint32_t _lread(HFILE file, void* buffer, uint32_t bytes);
HFILE _lclose(HFILE file);

}  // namespace plat
