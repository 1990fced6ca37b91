// Which names the open dispatcher takes as patterns, and where it looks for
// their matches (the command line checks that folder).
#include <gtest/gtest.h>

#include "filesearch.h"

namespace {

TEST(PatternFolder, AStarBeforeTheLastDotOfTheName) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/x/*.bmp", "/x/"},    {"*.bmp", "./"},        {"sub/a*.jpg", "sub/"}, {"/x/a.bmp", ""},
        {"/x/a*b", ""},         {"/x.y/*", ""},         {"/x/a*.b.bmp", ""},    {"/x/*.", "/x/"},
        {"", ""},               {"/x/?.bmp", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.folder, limnery::PatternFolder(c.path)) << c.path;
}

}  // namespace
