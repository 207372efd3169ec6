// pallas anim import (Aseprite files), anim render and anim preview.
#include "art/AnimArtCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/AlphaBlend.h"
#include "import/AsepriteFile.h"
#include "import/AsepriteImport.h"
#include "art/Assets.h"
#include "art/FrameCompose.h"
#include "output/GifWriter.h"
#include "output/WebpWriter.h"
#include "common/Inputs.h"
#include "import/Json.h"
#include "common/Names.h"
#include "output/Outputs.h"
#include "PallasCore.h"
#include "common/Pixels.h"
#include "output/SavedBytes.h"
#include "import/SpriteSheetData.h"
#include "common/Tool.h"

namespace pallas {

// Turns Aseprite files, and sprite sheets with JSON data, into animations on disk, and draws
// animations into PNG, GIF or WebP. Import picks the reader by extension; both readers yield an
// AsepriteFile, which ImportAseprite turns into an animation with its images and tags. The import
// command encodes these and writes them together, while render and preview go through
// LoadDrawable, which binds the images in memory instead, and then compose frames. Reader errors
// are rethrown as ToolError with the file's path in front. IsArtistFile judges a name by its
// extension alone.
bool IsArtistFile(const std::string& name)
{
    return EndsWithNoCase(name, ".aseprite") || EndsWithNoCase(name, ".ase") || EndsWithNoCase(name, ".json");
}

namespace {

// "-o FILE" is "--output FILE": the short form artists type.
class Arguments {
public:
    Arguments(int argc, char** argv)
    {
        for (int i = 0; i < argc; ++i)
            strings_.push_back(std::strcmp(argv[i], "-o") == 0 ? "--output" : argv[i]);
        // The strings are complete before the first pointer is taken: a growing vector moves its
        // strings, and pointers taken earlier would be left dangling.
        for (std::string& s : strings_)
            pointers_.push_back(&s[0]);
    }
    int Count() const { return static_cast<int>(pointers_.size()); }
    // The pointers lead into this object's strings, so it must live until Parse has finished.
    // There is no null entry at the end; Count gives the limit.
    char** Values() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

AsepriteFile ReadAseprite(const std::string& path)
{
    const std::vector<unsigned char> bytes = ReadInput(path);
    try {
        AsepriteFile file = AsepriteFile::Read(bytes.data(), bytes.size());
        for (const std::string& note : file.notes)
            std::fprintf(stderr, "pallas anim: %s: note: %s\n", path.c_str(), note.c_str());
        return file;
    } catch (const AsepriteError& e) {
        throw ToolError(path + ": " + e.what());
    }
}

// A sprite sheet's data and the sheet it names (beside it), or `sheetName`.
AsepriteFile ReadSheet(const std::string& path, const std::string& sheetName)
{
    const std::vector<unsigned char> bytes = ReadInput(path);
    // A ToolError thrown inside this block passes both handlers, so a sheet that cannot be read is
    // reported under its own name, without the data file's path in front.
    try {
        const Json data = ParseJson(std::string(bytes.begin(), bytes.end()));
        std::string sheetPath = sheetName;
        if (sheetPath.empty()) {
            const std::string named = SheetImageName(data);
            if (named.empty())
                throw ToolError(path + ": the data names no sheet (meta.image): give it with --sheet");
            // A name from the data is taken relative to the data file: "art/hero.json" naming
            // "hero.png" reads "art/hero.png". A sheetName from the caller is used as it stands.
            sheetPath = PrefixOf(path) + named;
        }
        const std::vector<unsigned char> image = ReadInput(sheetPath);
        const Rgba sheet = IsPng(image) ? DecodePng(image, sheetPath) : DecodeOtherImage(image, sheetPath);
        return ReadSpriteSheet(data, sheet);
    } catch (const JsonError& e) {
        throw ToolError(path + ": " + e.what());
    } catch (const AsepriteError& e) {
        throw ToolError(path + ": " + e.what());
    }
}

ImportedAseprite Import(const std::string& path, const std::string& name, const std::string& sheet = "")
{
    // Any name that does not end in .json goes to the Aseprite reader, and `sheet` then has no
    // effect.
    const AsepriteFile file = EndsWithNoCase(path, ".json") ? ReadSheet(path, sheet) : ReadAseprite(path);
    try {
        return ImportAseprite(file, name);
    } catch (const AsepriteError& e) {
        throw ToolError(path + ": " + e.what());
    }
}

// An animation with its images bound, ready to draw. The animation goes
// before the manager: it gives its locks back to it.
struct Drawable {
    // Declared first so that it is destroyed last: C++ destroys members in reverse order, and with
    // these two lines swapped the manager would be gone before the animation gives its locks back.
    std::unique_ptr<PLImageManager> images{new PLImageManager};
    std::unique_ptr<PLAnimation> animation;
};

// The animation of an .anm file, or of an artist's file (one of its tags
// when `tag` is not empty).
Drawable LoadDrawable(const std::string& path, const std::string& tag = "")
{
    Drawable d;
    if (IsArtistFile(path)) {
        // Nothing is written here; the name only labels the animation and its images in memory. No
        // sheet is passed, so a sprite sheet's data must name its own image.
        ImportedAseprite imported = Import(path, DefaultNameOf(path));
        d.animation = std::move(imported.animation);
        if (!tag.empty()) {
            // By the tag's name, or by the name its file gets ("hit me" or "hit_me").
            const std::string wanted = DefaultNameOf(path) + "_" + tag;
            size_t t = 0;
            // The first tag that matches either way wins. If DefaultNameOf gives "hero" for the
            // path, the tag "hit" is looked for as "hero_hit".
            while (t < imported.tags.size() && imported.tags[t]->GetName() != wanted &&
                   DefaultNameOf(imported.tagFiles[t]) != wanted)
                ++t;
            if (t == imported.tags.size())
                throw ToolError(path + ": no tag '" + tag + "'");
            d.animation = std::move(imported.tags[t]);
        }
        d.animation->SetImageManager(d.images.get());
        // Image i of the import is bound to image name i of the chosen animation, so the two lists
        // must agree in order, for a tag's animation as much as for the whole one.
        for (size_t i = 0; i < imported.images.size(); ++i) {
            std::unique_ptr<PLImage> image(new PLImage);
            PictureToImage(imported.images[i].picture, *image);
            const int entry = d.images->add(imported.images[i].name.c_str(), image.get(), -1);
            d.images->lock(entry);
            d.animation->ImageNameGet_s(static_cast<int>(i))->image = image.release();
        }
        return d;
    }
    if (!tag.empty())
        throw UsageError("--tag picks a tag of an Aseprite file or sprite sheet; " + path + " is an animation");
    AssetManager manager(PrefixOf(path));
    d.animation.reset(manager.LoadAnimation(BaseNameOf(path).c_str(), d.images.get()));
    // LoadAnimation returns a plain pointer that d takes over; null means that it failed, and the
    // manager is then asked for the message.
    if (!d.animation)
        throw ToolError(manager.Failure(path + ": not a readable animation file"));
    return d;
}

Rgba Scaled(const Rgba& picture, int scale)
{
    Rgba out;
    out.width = picture.width * scale;
    out.height = picture.height * scale;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
    // Integer division repeats each source pixel `scale` times both ways: at scale 3, output
    // columns 3, 4 and 5 all read source column 1. The scale must be at least 1.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            std::memcpy(out.At(x, y), picture.At(x / scale, y / scale), 4);
    return out;
}

// The frame over an opaque background: a colour, or a checkerboard of
// 4-pixel squares (light grey C0C0C0 and mid grey 808080).
void OverBackground(Rgba& frame, bool checker, uint32_t colour)
{
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            uint32_t c = colour;
            // Squares alternate by the sum of their column and row numbers: x = 5, y = 0 gives 1 +
            // 0, which is odd, so 808080; x = 5, y = 4 gives 2, so C0C0C0. `colour` plays no part
            // then.
            if (checker)
                c = ((x / 4 + y / 4) % 2) == 0 ? 0xC0C0C0 : 0x808080;
            uint8_t back[4] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                               static_cast<uint8_t>(c), 255};
            // The frame's pixel is blended onto the background, and the result then replaces it in
            // the frame, so the order of the first two arguments matters.
            BlendNormal(back, frame.At(x, y), 255);
            std::memcpy(frame.At(x, y), back, 4);
        }
}

}  // namespace

int ImportAsepriteCommand(int argc, char** argv)
{
    Options options("pallas anim import FILE.aseprite|SHEET.json [OUTPUT.anm] [--name NAME] [--sheet IMAGE]",
                    "Makes an animation and its 32-bit images from an Aseprite file, or from a\n"
                    "sprite sheet and the JSON data exported with it (array or hash form; the\n"
                    "sheet is the data's meta.image beside it, or --sheet). FILE may be\n"
                    "drive>file. Writes OUTPUT (default: FILE's name with .anm; a file or drive>file),\n"
                    "its images NAME_NNN.pli beside it, and one animation NAME_TAG.anm per tag.\n"
                    "Frame records keep each frame's milliseconds in bytes 10-11 and the\n"
                    "editor's frame number in bytes 12-13. Slices go into NAME_slices.json.\n"
                    "What is skipped (reference layers, user data) is said on standard error.\n"
                    "Every output is written, or none.");
    options.Value("name", "NAME", "the animation's name and its images' prefix (default: OUTPUT's file name)")
        .Value("sheet", "IMAGE", "the sprite sheet of a JSON data file (default: the data's meta.image)");
    // Index 3 skips the program name, the group and the subcommand. False means that the help has
    // been printed, which counts as success.
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(1, 2);
    const std::string& input = options.Positional()[0];
    const std::string output =
        options.Positional().size() > 1 ? options.Positional()[1] : PrefixOf(input) + DefaultNameOf(input) + ".anm";
    // The default comes from OUTPUT, not from FILE, so choosing another output name also renames
    // the images.
    const std::string name = options.Get("name", DefaultNameOf(output).c_str());
    ImportedAseprite imported = Import(input, name, options.Get("sheet"));

    const std::string prefix = PrefixOf(output);
    // Everything is encoded in memory first and handed over in one call, so an image or tag that
    // fails to encode stops the command before any output is written.
    std::vector<NamedBytes> outputs;
    for (const ImportedImage& image : imported.images) {
        PLImage pixels;
        PictureToImage(image.picture, pixels);
        outputs.push_back({prefix + image.name, SavedImage(pixels)});
    }
    outputs.push_back({output, SavedAnimation(*imported.animation)});
    for (size_t i = 0; i < imported.tags.size(); ++i)
        outputs.push_back({prefix + imported.tagFiles[i], SavedAnimation(*imported.tags[i])});
    if (!imported.slicesFile.empty())
        outputs.push_back({prefix + imported.slicesFile,
                           std::vector<unsigned char>(imported.slices.begin(), imported.slices.end())});
    WriteOutputs(outputs);

    PLAnimation& animation = *imported.animation;
    std::printf("%s: %d layers, %d frames at %d fps, %d images\n", output.c_str(),
                animation.GetNumberOfLayers(), animation.GetNumberOfFrames(), animation.GetFPS(),
                animation.GetNumberOfImages());
    for (size_t i = 0; i < imported.tags.size(); ++i)
        std::printf("  tag %s: %s, %d frames, repeat %u\n", imported.tags[i]->GetName(),
                    (prefix + imported.tagFiles[i]).c_str(), imported.tags[i]->GetNumberOfFrames(),
                    imported.tags[i]->GetLoopFlags());
    if (!imported.slicesFile.empty())
        std::printf("  slices: %s\n", (prefix + imported.slicesFile).c_str());
    return 0;
}

int RenderCommand(int argc, char** argv)
{
    Options options("pallas anim render INPUT [--frame N] [--mirror] -o OUTPUT.png",
                    "Composes one frame of an animation (INPUT: a .anm file or drive>file whose\n"
                    "images lie beside it, or an .aseprite file) from all its layers, as a\n"
                    "player draws it, into a PNG with alpha.");
    options.Value("frame", "N", "the frame, from 0 (default: 0)")
        .Flag("mirror", "turn the whole frame round, as a player draws it facing left")
        .Value("output", "FILE", "the PNG (also -o)");
    // Parse refuses short options other than -h, so it is given this copy of argv, in which -o
    // reads --output.
    Arguments arguments(argc, argv);
    if (!options.Parse(arguments.Count(), arguments.Values(), 3))
        return 0;
    options.Expect(1, 1);
    if (!options.Has("output"))
        throw UsageError("say where the PNG goes with -o FILE.png");
    const int frame = static_cast<int>(options.GetNumber("frame", 0, 0, 65535));
    Drawable d = LoadDrawable(options.Positional()[0]);
    const int flags = options.Has("mirror") ? PL_BLIT_FLIP_X : 0;
    WriteOutput(options.Get("output"), EncodePng(ComposeFrame(*d.animation, frame, flags), true));
    return 0;
}

int PreviewCommand(int argc, char** argv)
{
    Options options("pallas anim preview INPUT -o OUTPUT.gif|OUTPUT.webp [--scale N] [--background RRGGBB] "
                    "[--loops N] [--mirror]",
                    "Writes an animated GIF or WebP of every frame of an animation (a .anm file\n"
                    "or drive>file, or an .aseprite file) at its timing, optionally enlarged by\n"
                    "a whole factor for pixel art. The WebP is exact: every colour and the alpha\n"
                    "as drawn (over --background if given). The GIF is over a checkerboard or\n"
                    "--background; a frame of more than 256 colours gets a palette fitted to it,\n"
                    "and its worst channel error is said on standard error. It plays as often\n"
                    "as the animation's loop count says (0: for ever), or --loops.");
    options.Value("output", "FILE", "the GIF or WebP, by its extension (also -o)")
        .Value("scale", "N", "enlarge every pixel to N x N (1 to 16, default 1)")
        .Value("background", "RRGGBB", "an opaque colour instead of the checkerboard (GIF) or of alpha (WebP)")
        .Value("loops", "N", "play N times, 0 for ever (default: the animation's loop count)")
        .Value("tag", "NAME", "of an Aseprite file or sprite sheet: that tag's animation")
        .Flag("mirror", "turn the whole animation round, as a player draws it facing left");
    Arguments arguments(argc, argv);
    if (!options.Parse(arguments.Count(), arguments.Values(), 3))
        return 0;
    options.Expect(1, 1);
    const std::string output = options.Get("output");
    const bool webp = EndsWithNoCase(output, ".webp");
    // A missing --output gives an empty string, so this one test covers both a missing option and
    // a wrong extension.
    if (output.empty() || !(webp || EndsWithNoCase(output, ".gif")))
        throw UsageError("say where the preview goes with -o FILE.gif or -o FILE.webp");
    const int scale = static_cast<int>(options.GetNumber("scale", 1, 1, 16));
    const bool background = options.Has("background");
    const uint32_t colour = background ? ParseColour(options.Get("background"), "background") : 0;
    Drawable d = LoadDrawable(options.Positional()[0], options.Get("tag"));
    PLAnimation& animation = *d.animation;
    // Read only after loading, because the default is the animation's own loop count.
    const int plays = static_cast<int>(options.GetNumber("loops", animation.GetLoopFlags(), 0, 65535));
    // All frames are held uncompressed at 4 bytes a pixel, so their total is checked before the
    // first is drawn. The leading cast makes the whole product 64-bit. 100 frames of 128 x 128 at
    // scale 16 need 1,677,721,600 bytes and are refused; at scale 8 they need 419,430,400 and
    // pass.
    const uint64_t bytes = static_cast<uint64_t>(animation.GetNumberOfFrames()) * animation.GetWidth() *
                           animation.GetHeight() * scale * scale * 4;
    if (bytes > (uint64_t(1) << 30))
        throw ToolError("the preview would take more than 1 GiB of pictures: choose a smaller --scale");
    std::vector<Rgba> frames;
    std::vector<int> durations;
    for (int f = 0; f < animation.GetNumberOfFrames(); ++f) {
        Rgba frame = ComposeFrame(animation, f, options.Has("mirror") ? PL_BLIT_FLIP_X : 0);
        // A GIF is flattened in either case, over the checkerboard unless a colour was given; a
        // WebP keeps its alpha unless a colour was given. This comes before the scaling, so the
        // checkerboard grows with the picture: at scale 4 its 4-pixel squares become 16 pixels
        // wide.
        if (background || !webp)
            OverBackground(frame, !background, colour);
        frames.push_back(scale > 1 ? Scaled(frame, scale) : std::move(frame));
        // `durations` stays parallel to `frames`, one entry for each in the same order, as both
        // encoders take the two together.
        durations.push_back(FrameDuration(animation, f));
    }
    if (webp) {
        WriteOutput(output, EncodeAnimatedWebp(frames, durations, plays));
        return 0;
    }
    std::vector<int> worst;
    std::vector<unsigned char> gif = EncodeAnimatedGif(frames, durations, plays, &worst);
    int fitted = 0, worstOfAll = 0;
    // The GIF encoder fills `worst`; entries above 0 count as frames with a fitted palette, and
    // the largest of them goes into the note.
    for (int w : worst)
        if (w > 0) {
            ++fitted;
            worstOfAll = std::max(worstOfAll, w);
        }
    if (fitted > 0)
        std::fprintf(stderr,
                     "pallas anim preview: note: %d of %zu frames have more than 256 colours: palettes fitted to "
                     "them, worst channel error %d (at most %d); -o FILE.webp keeps every colour\n",
                     fitted, frames.size(), worstOfAll, kCubeError);
    WriteOutput(output, gif);
    return 0;
}

}  // namespace pallas
