/*
 * Puts the file type held in a stat mode into words for messages; the permission bits play no
 * part, and the caller decides whether to complain.
 */
#include "desktop/files.h"

#include <sys/stat.h>

namespace desktop {

const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISREG(mode)) return "a plain file";
    return "neither a file nor a folder";
}

std::string notPlainFile(mode_t mode) { return std::string("not a plain file (") + fileKind(mode) + ")"; }

}  // namespace desktop
