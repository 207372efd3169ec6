// pallas anim: show animations and convert between the binary and text forms.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <memory>

#include "AnimArtCommands.h"
#include "PallasCore.h"
#include "Tool.h"

namespace pallas {

namespace {

// A malformed number in the text. The handler has no way back but to
// return, so it keeps the first message and the import goes on to its end;
// the command then reports the message as its error and writes nothing.
std::string tokenErrorMessage;

// Matches tokenErrorFunction, so the reader can call it in place of its default. It formats like
// printf and returns, which lets the import carry on past the bad number.
void KeepTokenError(const char* format, ...)
{
    // The first report wins; later ones are dropped until Import clears the text again.
    if (!tokenErrorMessage.empty())
        return;
    // vsnprintf cuts a longer report to 499 characters and the NUL, the same limit as the default
    // error function.
    char message[500];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    tokenErrorMessage = message;
    // Trailing line ends go, because Import puts the text inside a one-line ToolError. Testing for
    // empty first keeps back() off an empty string.
    while (!tokenErrorMessage.empty() && tokenErrorMessage.back() == '\n')
        tokenErrorMessage.pop_back();
}

// Fills the caller's animation from a disk file or a drive entry. Load only borrows the stream:
// the unique_ptr deletes it on return and also when the ToolError is thrown.
void LoadAnimation(const std::string& name, PLAnimation& animation)
{
    std::unique_ptr<CFile> file = OpenInput(name);
    if (!animation.Load(file.get()))
        throw ToolError(name + ": not a readable animation file");
}

// Saves into memory first, so the output is opened only once the whole binary form exists. The
// bytes are copied out because the CMemFile ends with this function.
std::vector<unsigned char> SavedBytes(PLAnimation& animation)
{
    CMemFile memory;
    animation.Save(&memory);
    return std::vector<unsigned char>(memory.GetData(), memory.GetData() + memory.GetLength());
}

void PrintFrame(PLAnimation& animation, int layer, int index)
{
    const PLAnimationFrame* f = animation.FrameGet(layer, index);
    // A negative image index means the frame has no image, so no record is looked up. A frame
    // without a record prints "-" as its name.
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
    // Arguments are read from index 3, after the program name, "anim" and the subcommand. When
    // Parse returns false there is nothing left to do, and the command ends with status 0.
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(1, 1);
    PLAnimation animation;
    LoadAnimation(options.Positional()[0], animation);
    std::printf("%s: animation \"%s\"\n", options.Positional()[0].c_str(), animation.GetName());
    std::printf("  fps %d, loop flags %u, frame size %u x %u\n", animation.GetFPS(),
                animation.GetLoopFlags(), animation.GetWidth(), animation.GetHeight());
    std::printf("  %d layers, %d frames each, %d images; records: frame %u bytes, image %u bytes\n",
                animation.GetNumberOfLayers(), animation.GetNumberOfFrames(),
                animation.GetNumberOfImages(), animation.GetFrameStructureSize(),
                animation.GetImageStructureSize());
    for (int i = 0; i < animation.GetNumberOfImages(); ++i)
        std::printf("  image %3d  %s\n", i, animation.ImageNameGet_s(i)->name);
    for (int layer = 0; layer < animation.GetNumberOfLayers(); ++layer) {
        std::printf("  layer %d  id %u\n", layer, animation.LayerGet(layer)->id);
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
    LoadAnimation(options.Positional()[0], animation);
    char* text = nullptr;
    size_t length = 0;
    // Export needs a FILE, so the text goes to a stream that grows a heap buffer. The text and
    // length variables are dependable only after a flush or the fclose below, so nothing may read
    // them earlier.
    FILE* memory = open_memstream(&text, &length);
    if (memory == nullptr)
        throw ToolError("out of memory");
    animation.Export(memory);
    std::fclose(memory);
    // The buffer of open_memstream belongs to the caller and must be released with free, not
    // delete. It is taken over after fclose, when the pointer has its final value.
    std::unique_ptr<char, void (*)(void*)> owned(text, std::free);
    // With INPUT alone the text goes to standard output. The flush brings out errors of buffered
    // writes, which become exit status 1.
    if (options.Positional().size() == 1) {
        std::fwrite(text, 1, length, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    WriteOutput(options.Positional()[1],
                std::vector<unsigned char>(text, text + length));
    return 0;
}

int Import(int argc, char** argv)
{
    // One artist file among the arguments, at whatever place, hands the whole command line to the
    // other importer. This comes before Options is set up, since Parse here knows only --name and
    // --over.
    for (int i = 3; i < argc; ++i)
        if (IsArtistFile(argv[i]))
            return ImportAsepriteCommand(argc, argv);
    Options options("pallas anim import TEXT OUTPUT [--name NAME] [--over ANIMATION]",
                    "Reads the text form (TEXT may be drive>file) and writes a binary animation\n"
                    "to OUTPUT (a file or drive>file). With --over, the text is added to an\n"
                    "existing animation, as the library's import does.");
    options.Value("name", "NAME", "the animation's name (default: OUTPUT's file name)")
        .Value("over", "ANIMATION", "start from this animation instead of an empty one");
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(2, 2);
    const std::string& input = options.Positional()[0];
    const std::string& output = options.Positional()[1];
    PLAnimation animation;
    if (options.Has("over"))
        LoadAnimation(options.Get("over"), animation);
    tokenFile tokens;
    // The token reader takes the stream over and destroys it on close.
    if (tokens.open(OpenInput(input).release()) != PL_TOKEN_OPEN_OK)
        throw ToolError("cannot read " + input);
    // The message is shared by the whole file. An old one left here would block new reports and
    // make this import fail.
    tokenErrorMessage.clear();
    // Must be set before Import runs: the default error function would end the process at the
    // first malformed number.
    tokens.setTokenErrorFunction(KeepTokenError);
    // The result is kept while the reader is closed and the number errors are checked, so a
    // malformed number is reported ahead of a missing ANIMATION.
    const int imported = animation.Import(&tokens);
    tokens.close();
    if (!tokenErrorMessage.empty())
        throw ToolError(input + ": " + tokenErrorMessage);
    if (!imported)
        throw ToolError(input + ": the text does not begin with ANIMATION");
    std::string name = options.Get("name");
    if (name.empty()) {
        // Takes the last part of the path, past a folder or a drive. For "game.drv>art/hero.anm"
        // the last separator is the '/', which leaves "hero.anm", and cutting at the dot gives
        // "hero".
        const size_t cut = output.find_last_of("/>");
        name = cut == std::string::npos ? output : output.substr(cut + 1);
        const size_t dot = name.rfind('.');
        // A dot in first place is part of the name, not the start of an extension: ".anm" stays
        // whole instead of becoming empty.
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
    }
    // Runs with --over too, so the name of the animation started from is replaced by --name or by
    // the output's name.
    animation.SetName(name.c_str());
    // Reached only after every check above has passed, so a failed import leaves an existing
    // output as it was.
    WriteOutput(output, SavedBytes(animation));
    std::printf("%s: %d layers, %d frames, %d images\n", output.c_str(),
                animation.GetNumberOfLayers(), animation.GetNumberOfFrames(),
                animation.GetNumberOfImages());
    return 0;
}

}  // namespace

// Each name in the table goes with a function that gets the full argc and argv, which is why the
// subcommands parse from index 3.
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
    return Dispatch(argc, argv, "anim", usage,
                    {{"info", Info},
                     {"export", Export},
                     {"import", Import},
                     {"render", RenderCommand},
                     {"preview", PreviewCommand}});
}

}  // namespace pallas
