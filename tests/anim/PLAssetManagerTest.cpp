// Loading an animation with its images in one call: from a drive on disk,
// by "drive>entry", images shared and locked once per record, of the class
// the game asks for; a missing image named, and nothing left behind.
#include "anim/PLAssetManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../core/TempDir.h"
#include "anim/PLAnimation.h"
#include "anim/PLImageManager.h"
#include "datadrive/PLDataDrive.h"
#include "datadrive/PLDataFile.h"
#include "sprites/PLSpriteImage.h"

namespace {

// A drive holding two small images and two animations: hero names a.pli
// twice and b.pli once; broken names a.pli and one image the drive lacks.
class AssetDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        drivePath_ = dir_.File("assets.drv");
        PLDataDrive drive;
        ASSERT_EQ(drive.Create(drivePath_.c_str()), 1);
        for (const char* name : {"a.pli", "b.pli"}) {
            PLImage image;
            image.Create(PL_IMAGE_UNCOMPRESSED, 3, 2, 16, -1, nullptr);
            PLDataFile out;
            ASSERT_EQ(drive.FileCreate(name, &out, nullptr), 1);
            image.Save(&out);
        }
        Save(drive, "hero.anm", {"a.pli", "b.pli", "a.pli"});
        Save(drive, "broken.anm", {"a.pli", "gone.pli"});
    }

    static void Save(PLDataDrive& drive, const char* entry, const std::vector<const char*>& names)
    {
        PLAnimation animation;
        for (const char* name : names)
            animation.ImageNameAdd(name, -1);
        PLDataFile out;
        ASSERT_EQ(drive.FileCreate(entry, &out, nullptr), 1);
        animation.Save(&out);
    }

    std::string Name(const char* entry) const { return drivePath_ + ">" + entry; }

    TempDir dir_;
    std::string drivePath_;
};

// Entries of the image manager in use, with their lock counts, by name.
std::string InUse(PLImageManager& images)
{
    std::string text;
    for (int i = 0; i < images.count(); ++i)
        if (!images.get_s(i)->isFree)
            text +=
                std::string(images.get_s(i)->name) + ":" + std::to_string(images.get_s(i)->lockCount) + " ";
    return text;
}

TEST_F(AssetDrive, AnAnimationAndItsImagesLoadInOneCallWithOneLockPerRecord)
{
    PLAssetManager manager("", PL_RUNTIME_CLASS(PLSpriteImage));
    PLImageManager images;
    std::unique_ptr<PLAnimation> hero(manager.LoadAnimation(Name("hero").c_str(), &images));
    ASSERT_NE(hero, nullptr) << manager.GetLastError();
    EXPECT_STREQ(manager.GetLastError(), "");
    EXPECT_EQ(InUse(images), "a.pli:2 b.pli:1 ");
    ASSERT_NE(hero->ImageNameGet(0), nullptr);
    EXPECT_EQ(hero->ImageNameGet(0), hero->ImageNameGet(2)) << "one image shared by its records";
    EXPECT_TRUE(hero->ImageNameGet(1)->IsKindOf(PL_RUNTIME_CLASS(PLSpriteImage)));

    // A second animation shares what the manager holds.
    std::unique_ptr<PLAnimation> again(manager.LoadAnimation(Name("hero.anm").c_str(), &images));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(InUse(images), "a.pli:4 b.pli:2 ");
    again.reset();
    hero.reset();
    EXPECT_EQ(InUse(images), "") << "every lock given back, every image destroyed";

    // By the manager's drive, without one of its own: the animation owns
    // its images (the sanitizer build checks nothing leaks).
    PLAssetManager inDrive(drivePath_.c_str());
    std::unique_ptr<PLAnimation> owning(inDrive.LoadAnimation("hero", nullptr));
    ASSERT_NE(owning, nullptr) << inDrive.GetLastError();
    EXPECT_EQ(InUse(*owning->GetImageManager()), "a.pli:2 b.pli:1 ");
    std::unique_ptr<PLImage> image(inDrive.LoadImage("b.pli"));
    EXPECT_NE(image, nullptr);
}

TEST_F(AssetDrive, AMissingImageIsNamedAndLeavesNothingBehind)
{
    PLAssetManager manager;
    PLImageManager images;
    EXPECT_EQ(manager.LoadAnimation(Name("broken").c_str(), &images), nullptr);
    EXPECT_EQ(std::string(manager.GetLastError()), Name("gone.pli") + ": no such drive or entry");
    EXPECT_EQ(InUse(images), "");

    manager.SetMissingImagesAllowed(true);
    std::unique_ptr<PLAnimation> broken(manager.LoadAnimation(Name("broken").c_str(), &images));
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(InUse(images), "a.pli:1 ");
    EXPECT_EQ(broken->ImageNameGet(1), nullptr);
    ASSERT_EQ(manager.GetMissingImageCount(), 1);
    EXPECT_EQ(std::string(manager.GetMissingImage(0)), Name("gone.pli") + ": no such drive or entry");

    EXPECT_EQ(manager.LoadAnimation(Name("nothing").c_str(), &images), nullptr);
    EXPECT_EQ(std::string(manager.GetLastError()), Name("nothing.anm") + ": no such drive or entry");
    EXPECT_EQ(manager.LoadImage(Name("hero.anm").c_str()), nullptr);
    EXPECT_NE(std::string(manager.GetLastError()).find(Name("hero.anm") + ": "), std::string::npos);
}

}  // namespace
