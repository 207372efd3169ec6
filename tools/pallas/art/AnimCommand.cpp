// pallas anim: show animations and convert between the binary and text forms.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <memory>

#include "art/AnimArtCommands.h"
#include "common/Inputs.h"
#include "common/Names.h"
#include "output/Outputs.h"
#include "PallasCore.h"
#include "output/SavedBytes.h"
#include "import/TextImport.h"
#include "common/Tool.h"

namespace pallas {

namespace {

// Shows an animation and converts it between the binary and text forms. AnimCommand picks a
// handler by subcommand name; each handler here reads its arguments through Options, fills a
// PLAnimation of its own and prints or writes the result, so the handlers share no state. Loading
// has to come before anything that reads the animation, and in an import the text and the name go
// in before the bytes to save are made. Artist files and pictures are left to the commands of
// AnimArtCommands.h.
void PrintFrame(PLAnimation& animation, int layer, int index)
{
    const PLAnimationFrame* f = animation.FrameGet(layer, index);
    // A negative image index means the frame shows no image, so no record is looked up and the
    // name prints as "-".
    const PLAnimationImage* record = f->image >= 0 ? animation.ImageNameGet_s(f->image) : nullptr;
    std::printf("    frame %3d  image %3d %-20s at (%d, %d)  flags %d\n", index, f->image,
                record != nullptr ? record->name : "-", f->x, f->y, f->flags);
}

int Info(int argc, char** argv)
{
    Options options("pallas anim info FILE [--frames]",
                    "Shows an animation's header, layers, image names and, with --frames,\n"
                    "every frame. FILE may be drive>file.");
    options.Flag("frames", "list every frame of every layer");
    // Arguments are read from index 3, after the program, "anim" and the subcommand. When Parse
    // returns false the command ends with success before any file is opened.
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(1, 1);
    PLAnimation animation;
    LoadAnimationFile(options.Positional()[0], animation);
    std::printf("%s: animation \"%s\"\n", options.Positional()[0].c_str(), animation.GetName());
    std::printf("  fps %d, loop flags %u, frame size %u x %u\n", animation.GetFPS(),
                animation.GetLoopFlags(), animation.GetWidth(), animation.GetHeight());
    // The record sizes are asked of the animation rather than taken with sizeof.
    std::printf("  %d layers, %d frames each, %d images; records: frame %u bytes, image %u bytes\n",
                animation.GetNumberOfLayers(), animation.GetNumberOfFrames(),
                animation.GetNumberOfImages(), animation.GetFrameStructureSize(),
                animation.GetImageStructureSize());
    for (int i = 0; i < animation.GetNumberOfImages(); ++i)
        std::printf("  image %3d  %s\n", i, animation.ImageNameGet_s(i)->name);
    for (int layer = 0; layer < animation.GetNumberOfLayers(); ++layer) {
        std::printf("  layer %d  id %u\n", layer, animation.LayerGet(layer)->id);
        // The frame count belongs to the animation, not to a layer, so the listing has layers
        // times frames lines: 2 layers of 8 frames give 16.
        if (options.Has("frames"))
            for (int f = 0; f < animation.GetNumberOfFrames(); ++f)
                PrintFrame(animation, layer, f);
    }
    return 0;
}

int Export(int argc, char** argv)
{
    Options options("pallas anim export INPUT [OUTPUT]",
                    "Writes an animation (INPUT may be drive>file) in the readable text form,\n"
                    "to OUTPUT (a file or drive>file) or to standard output.");
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(1, 2);
    PLAnimation animation;
    LoadAnimationFile(options.Positional()[0], animation);
    // The second positional argument is optional: "hero.anm hero.txt" gives a size of 2 and writes
    // hero.txt, while "hero.anm" alone goes to standard output.
    const bool toFile = options.Positional().size() == 2;
    WriteOutput(toFile ? options.Positional()[1] : kStandardStream, ExportedAnimation(animation));
    return 0;
}

int Import(int argc, char** argv)
{
    // This scan runs before Options sees the arguments, because the artist import takes other
    // options, such as --sheet. A match may stand anywhere from index 3 on, and the arguments are
    // passed on unchanged for that command to parse itself.
    for (int i = 3; i < argc; ++i)
        if (IsArtistFile(argv[i]))
            return ImportAsepriteCommand(argc, argv);
    Options options("pallas anim import TEXT OUTPUT [--name NAME] [--over ANIMATION] [--strict]",
                    "Reads the text form (TEXT may be drive>file, or - for standard input) and\n"
                    "writes a binary animation to OUTPUT (a file or drive>file). With --over,\n"
                    "the text is added to an existing animation, as the library's import does.\n"
                    "Words the import skips (no keyword where they stand) are named on standard\n"
                    "error with their line; --strict makes them an error. An .aseprite file or a\n"
                    "sprite sheet's .json data is imported as an Aseprite file.");
    options.Value("name", "NAME", "the animation's name (default: OUTPUT's file name)")
        .Value("over", "ANIMATION", "start from this animation instead of an empty one")
        .Flag("strict", "refuse a text with skipped words (nothing is written)");
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(2, 2);
    const std::string& input = options.Positional()[0];
    const std::string& output = options.Positional()[1];
    PLAnimation animation;
    // The existing animation must be loaded first, since the text import then adds to what the
    // object already holds.
    if (options.Has("over"))
        LoadAnimationFile(options.Get("over"), animation);
    ImportAnimationText(input, animation, options.Has("strict"));
    // The name is set after the import, so it replaces one that came from the text or from the
    // --over animation. Without --name it is derived from the output, not from the input.
    std::string name = options.Get("name");
    if (name.empty())
        name = DefaultNameOf(output);
    animation.SetName(name.c_str());
    WriteOutput(output, SavedAnimation(animation));
    if (IsStandardStream(output))
        return 0;  // standard output holds the animation alone
    std::printf("%s: %d layers, %d frames, %d images\n", output.c_str(),
                animation.GetNumberOfLayers(), animation.GetNumberOfFrames(),
                animation.GetNumberOfImages());
    return 0;
}

}  // namespace

int AnimCommand(int argc, char** argv)
{
    const char* usage =
        "usage: pallas anim <info|export|import|render|preview> ...\n\n"
        "  info FILE              show header, layers, image names (--frames: frames)\n"
        "  export INPUT [OUTPUT]  write the text form\n"
        "  import TEXT OUTPUT     make a binary animation from the text form\n"
        "  import FILE.aseprite   make an animation and its images from an Aseprite file\n"
        "  import SHEET.json      the same from a sprite sheet and its JSON data\n"
        "  render INPUT -o F.png  compose one frame (--frame N) into a PNG with alpha\n"
        "  preview INPUT -o F.gif an animated GIF at the animation's timing\n"
        "Files may be inside drives: drive>file.\n";
    // Handlers count their arguments from index 3, so they need the whole argument list, not one
    // with the leading words removed. A new subcommand needs an entry here and a line in the usage
    // text above, as neither is made from the other.
    return Dispatch(argc, argv, "anim", usage,
                    {{"info", Info},
                     {"export", Export},
                     {"import", Import},
                     {"render", RenderCommand},
                     {"preview", PreviewCommand}});
}

}  // namespace pallas
