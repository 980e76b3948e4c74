// Text from outside as messages show it (desktop/printable.h): in a panel
// of fixed width, from the middle, never splitting what stands for one
// character.
#include "desktop/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, WithinAWidthTheMiddleGoesAndNothingIsSplit) {
    struct Case {
        std::string text;
        size_t width;
        std::string shown;
    };
    const std::string e = "\xc3\xa9";  // é, two bytes
    const Case cases[] = {
        {"", 5, ""},
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghijk", 10, "abcd...ijk"},  // the start has the odd byte
        {"back\\slash", 11, "back\\\\slash"},  // escaped once, and it fits
        // An escape is whole or gone, and the end has what the start left.
        {"a\x1b" "bcdefgh", 9, "a...defgh"},
        {"abcdefgh\x1b", 9, "abcdef..."},
        {e + e + e + e + e, 7, e + "..." + e},
        {"/home/player/.config/grindlor", 3, "..."},
        {"/home/player/.config/grindlor", 2, ".."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop::printableWithin(c.text, c.width), c.shown) << c.text << " in " << c.width;
}

TEST(Printable, APathIsShownWholeAndEscaped) {
    const std::string path = "/home/player/" + std::string(300, 'p') + "/\x1b[2J\\.ini";
    EXPECT_EQ(desktop::printablePath(path), "/home/player/" + std::string(300, 'p') + "/\\x1b[2J\\\\.ini");
    EXPECT_EQ(desktop::printable(path).size(), 40 + std::string("…").size());
}

}  // namespace
