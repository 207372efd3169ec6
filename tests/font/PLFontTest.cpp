// Tests of the abstract font's own part: the name and the size default.
#include "font/PLFont.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The smallest font: measures nothing, draws nothing.
class BareFont : public PLFont {
public:
    int Load(const char* name) override { return PLFont::Load(name); }
    void DisplayString(PLImage*, const char*, int, int, CRect&, unsigned long, unsigned long,
                       unsigned long) override
    {
    }
    int GetStringWidth(const char*) override { return 0; }
    int GetStringHeight(const char*) override { return 0; }
};

}  // namespace

TEST(PLFont, LoadKeepsItsOwnCopyOfEachNewName)
{
    BareFont font;
    std::string name = "first";
    EXPECT_EQ(font.Load(name.c_str()), 1);
    // Overwriting the string behind the passed pointer would change the font's name too, had the
    // font kept the pointer instead of copying the characters.
    name = "gone";
    EXPECT_STREQ(font.GetFontName(), "first");
    EXPECT_EQ(font.Load("second"), 1);
    EXPECT_STREQ(font.GetFontName(), "second");
    // The argument is the font's own stored name, so a Load that released the old name before
    // copying the new one would read freed memory.
    EXPECT_EQ(font.Load(font.GetFontName()), 1);
    EXPECT_STREQ(font.GetFontName(), "second");
    // Null clears the name and still counts as success, while the empty string below is stored as
    // a name of its own.
    EXPECT_EQ(font.Load(nullptr), 1);
    EXPECT_EQ(font.GetFontName(), nullptr);
    EXPECT_EQ(font.Load(""), 1);
    EXPECT_STREQ(font.GetFontName(), "");
}

TEST(PLFont, BaseSizeLeavesTheGivenSizeUnchanged)
{
    BareFont font;
    CSize size(7, -3);
    font.GetSize(size);
    EXPECT_EQ(size, CSize(7, -3));
}
