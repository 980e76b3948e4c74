/*
 * Answers a small set of Windows kernel calls with the backend, the C library and POSIX files.
 * Resources come from one table, first filled from the compiled records: FindResourceA returns the
 * address of an entry, LoadResource passes it on, and LockResource and SizeofResource read it.
 * setResource and resetResources change that same table, so handles found earlier must not be used
 * after either call.
 */
#include "platform/kernel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "platform/soft/backend.h"
#include "platform/soft/faults.h"
#include "platform/soft/resources.h"

namespace plat {

// Made by the build from the files in resources/.
extern const ResourceRecord compiledResources[];
extern const size_t compiledResourceCount;

struct ModuleRecord {
    int unused;
};

namespace {

ModuleRecord programModule{0};

// A resource id below 0x10000 is a number carried in the pointer itself, so it must never be read
// as text.
bool isNumber(const char* id) { return reinterpret_cast<uintptr_t>(id) < 0x10000; }

// Resource names and types compare without regard to case; numbers as numbers.
bool sameId(const char* a, const char* b) {
    if (isNumber(a) || isNumber(b)) return a == b;
    for (; *a && *b; ++a, ++b) {
        char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
    }
    // At least one string has ended here, so "AB" and "ABC" compare 'C' with the terminator and
    // differ.
    return *a == *b;
}

// A resource whose name and type this table keeps alive.
struct OwnedResource {
    std::string name;
    std::string type;  // empty when the type is a number
    uintptr_t typeNumber;
};

// A working copy made on first use, so entries can be replaced while the compiled records stay as
// built.
std::vector<ResourceRecord>& table() {
    static std::vector<ResourceRecord> resources(compiledResources,
                                                 compiledResources + compiledResourceCount);
    return resources;
}

std::vector<std::unique_ptr<OwnedResource>>& ownedNames() {
    static std::vector<std::unique_ptr<OwnedResource>> names;
    return names;
}

}  // namespace

DWORD GetTickCount() { return backend().tickCount(); }
void idle() { backend().idle(); }
uint32_t calendarSeconds() { return backend().calendarSeconds(); }
void OutputDebugStringA(const char* text) { backend().debugOutput(text ? text : ""); }

HMODULE GetModuleHandleA(const char* name) { return name ? nullptr : &programModule; }

HRSRC FindResourceA(HMODULE module, const char* name, const char* type) {
    if ((module && module != &programModule) || !name || !type) return nullptr;
    for (const ResourceRecord& r : table())
        if (sameId(r.name, name) && sameId(r.type, type)) return &r;
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) { return resource; }
const void* LockResource(HGLOBAL data) {
    return (data && !faults().lockResource) ? data->data : nullptr;
}
DWORD SizeofResource(HMODULE, HRSRC resource) { return resource ? resource->size : 0; }

// Replaces the first entry with this name and type, or just removes it when `data` is null. `name`
// must be a real string, since it is copied; only `type` may be a number.
void setResource(const char* name, const char* type, const uint8_t* data, uint32_t size) {
    auto& resources = table();
    for (auto it = resources.begin(); it != resources.end(); ++it) {
        if (sameId(it->name, name) && sameId(it->type, type)) {
            resources.erase(it);
            break;
        }
    }
    if (!data) return;
    auto owned = std::make_unique<OwnedResource>();
    owned->name = name;
    owned->typeNumber = isNumber(type) ? reinterpret_cast<uintptr_t>(type) : 0;
    if (!isNumber(type)) owned->type = type;
    const char* typeId = isNumber(type) ? type : owned->type.c_str();
    resources.push_back({owned->name.c_str(), typeId, data, size});
    // The entry points into these strings. Each sits in its own heap object, so its characters
    // stay put when the vector grows.
    ownedNames().push_back(std::move(owned));
}

void resetResources() {
    table().assign(compiledResources, compiledResources + compiledResourceCount);
}

void* LocalAlloc(uint32_t flags, size_t bytes) {
    // malloc(0) may return null, which a caller would take for a lack of memory.
    if (bytes == 0) bytes = 1;
    return (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
}

void* LocalFree(void* memory) {
    std::free(memory);
    return nullptr;
}

HFILE _lopen(const char* path, int) {
    if (!path) return HFILE_ERROR;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    return fd < 0 ? HFILE_ERROR : fd;
}

// Repeats short reads until `bytes` are in or the file ends: 100 asked may arrive as 60 and then
// 40. An error after some bytes gives the count so far, and HFILE_ERROR only when nothing was
// read.
uint32_t _lread(HFILE file, void* buffer, uint32_t bytes) {
    if (file == HFILE_ERROR || !buffer) return static_cast<uint32_t>(HFILE_ERROR);
    uint32_t done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < bytes) {
        ssize_t n = ::read(file, out + done, bytes - done);
        if (n < 0) return done ? done : static_cast<uint32_t>(HFILE_ERROR);
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

HFILE _lclose(HFILE file) { return (file != HFILE_ERROR && ::close(file) == 0) ? 0 : HFILE_ERROR; }

}  // namespace plat
