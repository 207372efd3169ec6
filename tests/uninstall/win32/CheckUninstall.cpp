// Checks uninstall.exe from inside Windows (run under wine by the end-to-end
// tests). "resources <exe>" checks dialog 102, icon group 128 and the version
// block byte for byte; "window" checks the running dialog: its controls, its
// default button.
// Prints each failed check and a count, and exits with the number of failures.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Both counters are shared by all checks. The failure count becomes the exit status, so 0 means
// that every check made has passed.
int g_checks = 0;
int g_failures = 0;

// A failure is only recorded and the caller goes on, so a function whose next steps depend on the
// result has to test it again and return.
void Check(bool ok, const char* what)
{
    ++g_checks;
    if (!ok)
    {
        std::printf("FAIL: %s\n", what);
        ++g_failures;
    }
}

// Reads a dialog template field by field.
class TemplateReader
{
public:
    explicit TemplateReader(const BYTE* data) : start_(data), at_(data) {}

    WORD Word()
    {
        WORD value;
        std::memcpy(&value, at_, 2);
        at_ += 2;
        return value;
    }
    DWORD Dword()
    {
        DWORD value;
        std::memcpy(&value, at_, 4);
        at_ += 4;
        return value;
    }
    short Short()
    {
        return static_cast<short>(Word());
    }
    // A text of wide characters; only ASCII is expected.
    std::string Text()
    {
        std::string text;
        // The closing zero word is consumed too, which leaves the reader at the next field. An
        // empty text takes up one word.
        for (WORD c = Word(); c != 0; c = Word())
            text += static_cast<char>(c);
        return text;
    }
    // A class or menu field: 0, 0xFFFF and an ordinal, or a text.
    std::string OrdinalOrText()
    {
        WORD first;
        // Looks at the word without moving on, because if it is not the 0xFFFF marker it is
        // already the first character of the text. The words 0xFFFF, 0x0080 give "#128"; a single
        // 0 gives an empty string.
        std::memcpy(&first, at_, 2);
        if (first == 0xFFFF)
        {
            Word();
            return "#" + std::to_string(Word());
        }
        return Text();
    }
    void AlignDword()
    {
        // Alignment is counted from the start of the template, not from the memory address: offset
        // 54 moves to 56, and 56 stays.
        while ((at_ - start_) % 4 != 0)
            ++at_;
    }

private:
    const BYTE* start_;
    const BYTE* at_;
};

// `size` is written only when the resource is found. The returned bytes belong to the loaded
// module and must not be used after it is freed.
const BYTE* LoadResourceBytes(HMODULE module, LPCSTR name, LPCSTR type, DWORD* size)
{
    HRSRC found = FindResourceA(module, name, type);
    if (!found)
        return nullptr;
    *size = SizeofResource(module, found);
    return static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
}

struct ExpectedControl
{
    // Bits of the style that are compared: child, visible and the control's type, which takes four
    // bits for buttons and five for statics. Others, such as WS_TABSTOP, may differ unnoticed.
    DWORD styleMask;
    DWORD style;
    short x, y, cx, cy;
    WORD id;
    const char* windowClass;
    const char* text;
};

void CheckDialog(HMODULE module)
{
    DWORD size = 0;
    const BYTE* data = LoadResourceBytes(module, MAKEINTRESOURCEA(102), MAKEINTRESOURCEA(5), &size);
    Check(data != nullptr, "dialog 102 exists");
    if (!data)
        return;
    // The template has no field offsets, so every read below also moves the reader on. Leaving out
    // or reordering one would shift all the fields after it.
    TemplateReader reader(data);
    Check(reader.Dword() == 0x90c800c0, "dialog style 0x90c800c0");
    Check(reader.Dword() == 0, "dialog has no extended style");
    Check(reader.Word() == 3, "dialog has three controls");
    const short x = reader.Short(), y = reader.Short(), cx = reader.Short(), cy = reader.Short();
    Check(x == 0 && y == 0 && cx == 304 && cy == 199, "dialog is 304 x 199 units");
    Check(reader.OrdinalOrText().empty(), "dialog has no menu");
    Check(reader.OrdinalOrText().empty(), "dialog has the standard class");
    Check(reader.Text() == "Uninstall", "dialog caption \"Uninstall\"");
    // Font size and name are present only because the dialog style contains DS_SETFONT (0x40);
    // without that bit the controls would follow the caption directly.
    Check(reader.Word() == 8, "font size 8");
    Check(reader.Text() == "MS Sans Serif", "font \"MS Sans Serif\"");

    // "#128" and "#130" are the predefined ordinals of the button and static classes. The
    // identifier 0xFFFF is -1 as a word, usual for a label that is not addressed.
    const ExpectedControl controls[] = {
        {0x5000000F, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 31, 164, 50, 14, 1, "#128", "YES"},
        {0x5000000F, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 221, 163, 50, 14, 2, "#128", "NO"},
        {0x5000001F, WS_CHILD | WS_VISIBLE | SS_LEFT, 71, 79, 204, 27, 0xFFFF, "#130",
         "DO YOU WANT TO DELETE SAVED IMAGES?"},
    };
    for (const ExpectedControl& expected : controls)
    {
        // Each control starts on a four-byte boundary, while the texts before it can end on any
        // even offset.
        reader.AlignDword();
        const DWORD style = reader.Dword();
        // The extended style is read past without being checked.
        reader.Dword();
        const short cx0 = reader.Short(), cy0 = reader.Short(), cw = reader.Short(),
                    ch = reader.Short();
        const WORD id = reader.Word();
        const std::string windowClass = reader.OrdinalOrText();
        const std::string text = reader.Text();
        // Counts the bytes of creation data that follow. Nothing here skips them, so a value other
        // than 0 would also garble the next control.
        const WORD extra = reader.Word();
        const std::string name = std::string("control \"") + expected.text + "\"";
        Check((style & expected.styleMask) == expected.style, (name + " kind and style").c_str());
        Check(cx0 == expected.x && cy0 == expected.y && cw == expected.cx && ch == expected.cy,
              (name + " position and size").c_str());
        Check(id == expected.id, (name + " identifier").c_str());
        Check(windowClass == expected.windowClass, (name + " class").c_str());
        Check(text == expected.text, (name + " text").c_str());
        Check(extra == 0, (name + " has no creation data").c_str());
    }
}

void CheckIcon(HMODULE module)
{
    DWORD size = 0;
    const BYTE* group = LoadResourceBytes(module, MAKEINTRESOURCEA(128), MAKEINTRESOURCEA(14), &size);
    // A group has a 6-byte header, with the image count at offset 4, and 14 bytes for each image.
    // The exact size makes the fixed offsets below valid.
    Check(group != nullptr && size == 6 + 14, "icon group 128 holds one image");
    if (!group || size != 6 + 14)
        return;
    WORD count;
    std::memcpy(&count, group + 4, 2);
    const BYTE* entry = group + 6;
    WORD bitCount, id;
    std::memcpy(&bitCount, entry + 6, 2);
    std::memcpy(&id, entry + 12, 2);
    Check(count == 1 && entry[0] == 32 && entry[1] == 32, "icon image is 32 x 32");
    Check(entry[2] == 16 && bitCount == 4, "icon image has 16 colours");

    // The group only describes the image; its last word, read above, is the identifier of the icon
    // resource with the pixels.
    const BYTE* image = LoadResourceBytes(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3), &size);
    BITMAPINFOHEADER header = {};
    if (image && size >= sizeof(header))
        std::memcpy(&header, image, sizeof(header));
    // The height is 64 for a 32-pixel icon because the bitmap counts the colour rows and the mask
    // rows together.
    Check(image && header.biWidth == 32 && header.biHeight == 64 && header.biBitCount == 4,
          "icon bitmap is 32 x 32 at 4 bits");
    // 16 palette entries of 4 bytes are 64, 32 x 32 pixels at 4 bits are 512, and at 1 bit for the
    // mask 128. With the 40-byte header that makes 744. If the image is not found, `size` still
    // holds the group's 20 and this fails too.
    Check(size == 40 + 64 + 512 + 128, "icon bitmap has palette, colours and mask");
}

std::string VersionText(const BYTE* block, const char* language, const char* name)
{
    char query[128];
    std::snprintf(query, sizeof(query), "\\StringFileInfo\\%s\\%s", language, name);
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block, query, &value, &length) || !value)
        return "(missing)";
    return static_cast<const char*>(value);
}

void CheckVersion(const char* path)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    Check(size > 0, "version block exists");
    if (size == 0)
        return;
    std::string block(size, '\0');
    GetFileVersionInfoA(path, 0, size, &block[0]);
    const BYTE* data = reinterpret_cast<const BYTE*>(block.data());

    void* value = nullptr;
    UINT length = 0;
    VS_FIXEDFILEINFO fixed = {};
    if (VerQueryValueA(data, "\\", &value, &length) && length >= sizeof(fixed))
        std::memcpy(&fixed, value, sizeof(fixed));
    // Each half packs two 16-bit numbers: 0x00010000 is 1.0 and 0x00000001 is 0.1, together
    // 1.0.0.1.
    Check(fixed.dwFileVersionMS == 0x00010000 && fixed.dwFileVersionLS == 0x00000001,
          "file version 1.0.0.1");
    Check(fixed.dwProductVersionMS == 0x00010000 && fixed.dwProductVersionLS == 0x00000001,
          "product version 1.0.0.1");

    // Used when the block names no translation. Otherwise the language and code page words replace
    // it as eight hex digits: 0x0409 and 0x04B0 give "040904B0", the name of the string table to
    // query.
    char language[16] = "040904B0";
    WORD* translation = nullptr;
    if (VerQueryValueA(data, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                       &length) &&
        length >= 4)
        std::snprintf(language, sizeof(language), "%04X%04X", translation[0], translation[1]);

    const struct
    {
        const char* name;
        const char* text;
    } texts[] = {
        {"InternalName", "Uninstall"},
        {"OriginalFilename", "Uninstall.EXE"},
        {"FileDescription", "Uninstall MFC Application"},
        {"ProductName", "Uninstall Application"},
        {"FileVersion", "1.0.0.1"},
        {"ProductVersion", "1.0.0.1"},
    };
    for (const auto& text : texts)
    {
        const std::string found = VersionText(data, language, text.name);
        Check(found == text.text, (std::string("version text ") + text.name + " = \"" +
                                   text.text + "\" (found \"" + found + "\")")
                                      .c_str());
    }
}

std::string ControlText(HWND dialog, int id)
{
    // Starts empty, so a control that does not exist yields "" and fails the comparison with its
    // label.
    char text[128] = "";
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}

void CheckWindow()
{
    // "#32770" is the window class of standard dialogs. The search is made once without waiting,
    // so the dialog has to be open before this mode is run.
    HWND dialog = FindWindowA("#32770", "Uninstall");
    Check(dialog != nullptr, "dialog window \"Uninstall\" is open");
    if (!dialog)
        return;
    const LONG style = GetWindowLongA(dialog, GWL_STYLE);
    Check((style & 0x90c80000) == 0x90c80000, "window is a visible pop-up with caption and system menu");
    Check(ControlText(dialog, 1) == "YES" && ControlText(dialog, 2) == "NO", "buttons YES and NO");
    // The reply carries a flag in its high word and the identifier in its low word; the identifier
    // counts only when the flag is set.
    const LRESULT defaultId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    Check(HIWORD(defaultId) == DC_HASDEFID && LOWORD(defaultId) == 1, "YES is the default button");

    // The icons are checked from the X side: wine does not answer icon
    // queries sent from another process.
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "resources") == 0)
    {
        // Loaded as data, the program's resources can be read without running any of its code.
        HMODULE module = LoadLibraryExA(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
        Check(module != nullptr, "program loads as a resource file");
        if (module)
        {
            CheckDialog(module);
            CheckIcon(module);
            FreeLibrary(module);
        }
        // Takes the path and not the module, so the version is checked even when loading failed.
        CheckVersion(argv[2]);
    }
    else if (argc == 2 && std::strcmp(argv[1], "window") == 0)
    {
        CheckWindow();
    }
    else
    {
        std::printf("usage: CheckUninstall resources <exe> | window\n");
        // Distinct from any failure count, since a run makes far fewer than 100 checks.
        return 100;
    }
    std::printf("%s: %d checks, %d failed\n", argv[1], g_checks, g_failures);
    return g_failures;
}
