/*
 * Keeps a short list of addresses in a text file, one a line with the latest first. Remembering
 * one reads the old list back, moves or adds the address at the front, cuts the list to its limit
 * and replaces the file. The same check guards reading and writing, so a damaged line is dropped
 * at the next save.
 */
#include "frontend/recent_hosts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "controls/settings.h"
#include "desktop/printable.h"

namespace frontend {
namespace {

// Ample for a full list: five addresses of 255 letters with their line breaks take 1280 bytes.
constexpr size_t LARGEST_FILE = 4096;

}  // namespace

bool hostAddressLooksRight(const std::string& address) {
    if (address.empty() || address.size() > 255) return false;
    // Line breaks are refused too, which keeps each address on one line of the file.
    return std::all_of(address.begin(), address.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

std::vector<std::string> readRecentHosts(const std::string& path) {
    std::vector<std::string> hosts;
    std::string text;
    std::string why;
    if (controls::readSettingsFile(path, LARGEST_FILE, text, why) != controls::SettingsFile::read)
        return hosts;
    size_t start = 0;
    while (start < text.size() && hosts.size() < RECENT_HOSTS_KEPT) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (hostAddressLooksRight(line) && std::find(hosts.begin(), hosts.end(), line) == hosts.end())
            hosts.push_back(line);
        // After a last line with no line break this lands past the end, which ends the loop.
        start = end + 1;
    }
    return hosts;
}

bool rememberHost(const std::string& path, const std::string& address, std::string& why) {
    if (!hostAddressLooksRight(address)) {
        why = "not a host's address: " + desktop::printable(address, 64);
        return false;
    }
    // A list that can't be read counts as empty, so the new file then holds this address alone.
    std::vector<std::string> hosts = readRecentHosts(path);
    // Taken out before it is put in front, so joining a known host again moves it and pushes no
    // other out.
    hosts.erase(std::remove(hosts.begin(), hosts.end(), address), hosts.end());
    hosts.insert(hosts.begin(), address);
    if (hosts.size() > RECENT_HOSTS_KEPT) hosts.resize(RECENT_HOSTS_KEPT);
    std::string text;
    for (const std::string& host : hosts) text += host + "\n";
    // Written whole under another name first: the file is never half new.
    const std::string partial = path + ".new";
    // O_TRUNC clears what an interrupted save left behind, and O_NOFOLLOW makes the open fail if
    // the name is a symbolic link.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    // Reads errno, so it has to run before the unlink calls, which may change it.
    const auto failed = [&](const char* doing, const std::string& name) {
        why = std::string(doing) + " " + desktop::printable(name, SIZE_MAX) + ": " + std::strerror(errno);
        return false;
    };
    if (fd < 0) return failed("cannot write", partial);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int writeError = errno;
    // The close comes first in the test, so the descriptor is released even when the write failed.
    if (::close(fd) != 0 || !written) {
        errno = written ? errno : writeError;
        failed("cannot write", partial);
        ::unlink(partial.c_str());
        return false;
    }
    if (::rename(partial.c_str(), path.c_str()) != 0) {
        failed("cannot rename it to", path);
        ::unlink(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace frontend
