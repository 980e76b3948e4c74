// The kernel services on the real kernel32: the millisecond count, debugger
// output, the module's own resources (compiled in by the resource script),
// local memory and the old-style file calls.
#include "platform/kernel.h"

#include <ctime>

#include "platform/win32/handles.h"

using plat::win32::handle;

plat::DWORD plat::GetTickCount() { return ::GetTickCount(); }

// The program's start raises the timer resolution to 1 ms (winmain.cpp), so
// this gives the processor away for about a millisecond, not a whole
// scheduler period.
void plat::idle() { ::Sleep(1); }

uint32_t plat::calendarSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

void plat::OutputDebugStringA(const char* text) { ::OutputDebugStringA(text); }

plat::HMODULE plat::GetModuleHandleA(const char* name) {
    return handle<plat::HMODULE>(::GetModuleHandleA(name));
}

plat::HRSRC plat::FindResourceA(HMODULE module, const char* name, const char* type) {
    return handle<plat::HRSRC>(::FindResourceA(handle<::HMODULE>(module), name, type));
}

plat::HGLOBAL plat::LoadResource(HMODULE module, HRSRC resource) {
    return handle<plat::HGLOBAL>(::LoadResource(handle<::HMODULE>(module), handle<::HRSRC>(resource)));
}

const void* plat::LockResource(HGLOBAL data) {
    return ::LockResource(handle<::HGLOBAL>(data));
}

plat::DWORD plat::SizeofResource(HMODULE module, HRSRC resource) {
    return ::SizeofResource(handle<::HMODULE>(module), handle<::HRSRC>(resource));
}

void* plat::LocalAlloc(uint32_t flags, size_t bytes) {
    // Fixed local memory: the handle is the block's address.
    return ::LocalAlloc(flags & ~LMEM_MOVEABLE, bytes);
}

void* plat::LocalFree(void* memory) { return ::LocalFree(memory); }

plat::HFILE plat::_lopen(const char* path, int mode) { return ::_lopen(path, mode); }

uint32_t plat::_lread(HFILE file, void* buffer, uint32_t bytes) {
    return ::_lread(file, buffer, bytes);
}

plat::HFILE plat::_lclose(HFILE file) { return ::_lclose(file); }

// The resources are the module's own, placed there by the resource compiler;
// the table that tests swap fixtures into belongs to the software platform.
