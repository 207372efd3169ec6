// A game's source file includes the system's headers and the library's one
// header together; on Windows that means <windows.h>, whose macros rename
// some of the library's methods (LoadImage, GetFileTitle) the same way in
// the library and in the game.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include "PallasCore.h"

namespace {

class Game : public PLManager {
public:
    PLImage* LoadImage(const char* name) override
    {
        asked = name;
        return nullptr;
    }
    std::string asked;
};

}  // namespace

TEST(PublicHeaders, WorkBesideTheSystemHeaders)
{
    Game game;
    PLManager* manager = &game;
    EXPECT_EQ(manager->LoadImage("hero.pli"), nullptr);
    EXPECT_EQ(game.asked, "hero.pli");

    CMemFile memory;
    EXPECT_EQ(memory.GetFileTitle(), CString(""));

    const RECT system = CRect(1, 2, 11, 22);
    EXPECT_EQ(CRect(system).Width(), 10);
    EXPECT_EQ(CRect(system).Height(), 20);
}
