// The addresses the Join menu offers again: the last few joined, newest
// first, one a line in a small file of the settings folder. Only what looks
// like a host's address (letters, digits, '.', '-', ':', '[', ']') is kept;
// anything else in the file is passed over.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace frontend {

constexpr const char* RECENT_HOSTS_FILE_NAME = "joined-hosts";
constexpr size_t RECENT_HOSTS_KEPT = 5;

// Whether `address` may be kept: at most 255 letters of a host's address.
bool hostAddressLooksRight(const std::string& address);
// The file's addresses, newest first; none when it is missing or unreadable.
std::vector<std::string> readRecentHosts(const std::string& path);
// Puts `address` first (once), keeps RECENT_HOSTS_KEPT, and writes the file
// anew under a temporary name renamed over it. False with `why`.
bool rememberHost(const std::string& path, const std::string& address, std::string& why);

}  // namespace frontend
