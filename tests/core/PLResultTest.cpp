// Texts of the loaders' result codes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/PLResult.h"

// Each loader's codes read differently from one another (the same number
// may read differently for another loader), and a code the loader never
// returns is not mistaken for one it does.
TEST(PLResult, EveryCodeOfALoaderHasItsOwnText)
{
    const struct {
        PLResultSource source;
        std::set<int> codes;
    } loaders[] = {
        {PL_RESULT_IMAGE_FILE, {0, -1, -2, -3, -4, -5, -10}},
        {PL_RESULT_BMP, {0, -1, -2, -3, -4, -5, -7, -8, -9, -10}},
        {PL_RESULT_ANIMATION, {1, 0}},
        {PL_RESULT_TOKEN_FILE, {0, -1}},
    };
    const std::string unknown = "unknown result";
    for (const auto& loader : loaders) {
        SCOPED_TRACE(loader.source);
        std::set<std::string> texts;
        for (int code : loader.codes) {
            const char* text = PLResultText(loader.source, code);
            ASSERT_NE(text, nullptr);
            EXPECT_NE(text, unknown) << code;
            EXPECT_TRUE(texts.insert(text).second) << "two codes read alike: " << text;
        }
        for (int code : {-6, -11, 2, 1000}) {
            if (loader.codes.count(code) == 0) {
                EXPECT_EQ(PLResultText(loader.source, code), unknown) << code;
            }
        }
    }
    EXPECT_STREQ(PLResultText(PL_RESULT_BMP, PL_BMP_NOT_BMP), "not a BMP file");
    EXPECT_STREQ(PLResultText(PL_RESULT_IMAGE_FILE, PL_LOAD_BAD_SIGNATURE), "not an image file");
    EXPECT_STREQ(PLResultText(static_cast<PLResultSource>(99), 0), "unknown result");
}
