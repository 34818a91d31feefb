// Where the removed lines go: never over the list or its backup, whatever
// name leads there.
#include "filter/removed_list.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace lk {
namespace {

using test::TempDir;

TEST(NamesListOrBackup, KnowsEveryNameOfTheListAndItsBackup)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("echt").c_str(), 0755), 0);
    const std::string list = dir.write("echt/liste.txt", "a\r\n");
    dir.write("echt/alt.txt.BAK", "alt\r\n");
    ASSERT_EQ(::mkdir(dir.file("anders").c_str(), 0755), 0);
    ASSERT_EQ(::link(list.c_str(), dir.file("hart.txt").c_str()), 0);
    ASSERT_EQ(::symlink("echt/liste.txt", dir.file("zeiger.txt").c_str()), 0);
    ASSERT_EQ(::symlink("echt", dir.file("ordner").c_str()), 0);
    ASSERT_EQ(::symlink("zeiger.txt", dir.file("zeiger2.txt").c_str()), 0);
    dir.write("zeiger.txt.BAK", "fremd\r\n");
    struct Case
    {
        const char* list;   // as the run is given it
        const char* target; // from the test's folder
        bool refused;
    };
    const Case cases[] = {
        {"echt/liste.txt", "echt/liste.txt", true},
        {"echt/liste.txt", "echt/./liste.txt", true},
        {"echt/liste.txt", "anders/../echt/liste.txt", true},
        {"echt/liste.txt", "ordner/liste.txt", true},
        {"echt/liste.txt", "echt/liste.txt.BAK", true}, // before it exists
        {"echt/liste.txt", "anders/../echt/liste.txt.BAK", true},
        {"echt/liste.txt", "hart.txt", true},
        {"echt/liste.txt", "zeiger.txt", true},
        {"echt/liste.txt", "echt/alt.txt.BAK", false},
        {"echt/liste.txt", "anders/liste.txt", false},
        // A list behind links: its backup lies beside the file itself.
        {"zeiger2.txt", "echt/liste.txt", true},
        {"zeiger2.txt", "ordner/liste.txt.BAK", true},
        {"zeiger2.txt", "zeiger.txt", true},
        {"zeiger2.txt", "hart.txt", true},
        {"zeiger2.txt", "zeiger.txt.BAK", false},
        {"zeiger2.txt", "zeiger2.txt.BAK", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " and " + c.target);
        const std::string target = dir.path() + "/" + c.target;
        EXPECT_EQ(NamesListOrBackup(target, dir.file(c.list)), c.refused);
    }
    // Relative names, from the list's own folder.
    ASSERT_EQ(::chdir(dir.file("echt").c_str()), 0);
    EXPECT_TRUE(NamesListOrBackup("./liste.txt.BAK", "liste.txt"));
    EXPECT_TRUE(NamesListOrBackup("../hart.txt", "liste.txt"));
    EXPECT_FALSE(NamesListOrBackup("../liste.txt.BAK", "liste.txt"));
    ASSERT_EQ(::chdir("/"), 0);
}

} // namespace
} // namespace lk
