/*
 * Checks the list of recently joined hosts against real files in a scratch folder. Hosts go in
 * through rememberHost and come back through readRecentHosts, or the file is written by hand to
 * see what reading filters out. Refusals are judged by the returned bool, the text in why and what
 * is on disk afterwards.
 */
#include "frontend/recent_hosts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scratch_folder.h"

namespace {

using frontend::readRecentHosts;
using frontend::rememberHost;

TEST(RecentHosts, TheLatestComeFirstOnceEachAndOnlyAFewAreKept) {
    testing_support::ScratchFolder folder;
    const std::string path = folder.file("joined-hosts");
    EXPECT_TRUE(readRecentHosts(path).empty());
    std::string why;
    for (const char* host : {"a.example", "10.0.0.2:24842", "b", "a.example", "c", "d", "e", "f"})
        ASSERT_TRUE(rememberHost(path, host, why)) << why;
    EXPECT_EQ(readRecentHosts(path), (std::vector<std::string>{"f", "e", "d", "c", "a.example"}));
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

TEST(RecentHosts, WhatDoesNotLookLikeAnAddressIsNeitherReadNorKept) {
    testing_support::ScratchFolder folder;
    const std::string path = folder.file("joined-hosts");
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before it is read.
    std::ofstream(path) << "good.host\n$(rm -rf ~)\n\n" << std::string(300, 'x') << "\n[::1]:24842\n";
    EXPECT_EQ(readRecentHosts(path), (std::vector<std::string>{"good.host", "[::1]:24842"}));
    std::string why;
    // The last name would become two entries in a file with one host per line.
    for (const char* bad : {"", "two words", "semi;colon", "new\nline"}) {
        EXPECT_FALSE(rememberHost(path, bad, why)) << bad;
        EXPECT_NE(why.find("not a host's address"), std::string::npos) << why;
    }
    // A folder in the file's place: said, and nothing else is touched.
    const std::string taken = folder.file("taken");
    std::filesystem::create_directory(taken);
    EXPECT_FALSE(rememberHost(taken, "host", why));
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    EXPECT_FALSE(std::filesystem::exists(taken + ".new"));
}

}  // namespace
