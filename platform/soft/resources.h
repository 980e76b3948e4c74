// The resource table behind FindResourceA: what the program carries compiled
// in, and the hooks tests and fuzz targets use to put fixtures in its place.
#pragma once

#include "platform/kernel.h"

namespace plat {

// The program's resources: compiled into it as byte arrays (see
// resources/resources.cmake) and looked up by name and type. A name or type
// that is a small number is compared as that number.
struct ResourceRecord {
    const char* name;
    const char* type;
    const uint8_t* data;
    uint32_t size;
};

// Adds a resource to the table or replaces one of the same name and type;
// data none removes it. Used by tests to put fixtures in place.
void setResource(const char* name, const char* type, const uint8_t* data, uint32_t size);
// Puts back the table compiled into the program.
void resetResources();

}  // namespace plat
