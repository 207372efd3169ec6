// Inputs from disk or from data drives, and image loading and saving by
// content and extension.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "PallasCore.h"
#include "Pixels.h"
#include "Tool.h"

namespace pallas {

bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

std::string PrefixOf(const std::string& path)
{
    const size_t cut = path.find_last_of("/>");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string BaseNameOf(const std::string& path)
{
    return path.substr(PrefixOf(path).size());
}

uint32_t ParseColour(const std::string& text, const char* option)
{
    std::string digits = text;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0)
        digits = digits.substr(2);
    else if (!digits.empty() && digits[0] == '#')
        digits = digits.substr(1);
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
    if (digits.size() != 6 || *end != '\0')
        throw UsageError(Format("--%s: expected a colour RRGGBB, got '%s'", option, text.c_str()));
    return static_cast<uint32_t>(value);
}

std::unique_ptr<CFile> OpenInput(const std::string& name)
{
    if (name.find('>') != std::string::npos) {
        std::unique_ptr<PLDataFile> file(new PLDataFile);
        if (!file->Open(name.c_str(), CFile::modeRead))
            throw ToolError("cannot open " + name + " (no such drive or entry)");
        return file;
    }
    std::unique_ptr<CFile> file(new CFile);
    CFileException error;
    if (!file->Open(name.c_str(), CFile::modeRead, &error))
        throw ToolError("cannot open: " + std::string(error.Describe()));
    return file;
}

std::vector<unsigned char> ReadInput(const std::string& name)
{
    std::unique_ptr<CFile> file = OpenInput(name);
    const uint32_t length = file->GetLength();
    std::vector<unsigned char> bytes(length);
    if (length > 0 && file->Read(bytes.data(), length) != length)
        throw ToolError("cannot read " + name);
    return bytes;
}

void LoadAnyImage(const std::string& name, PLImage& image)
{
    const std::vector<unsigned char> bytes = ReadInput(name);
    if (IsPng(bytes)) {
        RgbaToImage(DecodePng(bytes, name), 24, image);
        return;
    }
    CMemFile memory(static_cast<const void*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        const int result = image.LoadBMP(&memory);
        if (result != PL_BMP_OK)
            throw ToolError(name + ": " + PLResultText(PL_RESULT_BMP, result));
        return;
    }
    const int result = image.Load(&memory, 0);
    if (result == PL_LOAD_BAD_SIGNATURE)
        throw ToolError(name + ": not an image file, BMP or PNG");
    if (result != PL_LOAD_OK)
        throw ToolError(name + ": " + PLResultText(PL_RESULT_IMAGE_FILE, result));
}

void SaveAnyImage(PLImage& image, const std::string& path)
{
    if (EndsWithNoCase(path, ".png")) {
        WritePng(path, ImageToRgba(image, true), true);
        return;
    }
    const bool bmp = EndsWithNoCase(path, ".bmp");
    if (!bmp && !EndsWithNoCase(path, ".pli"))
        throw UsageError("the output's extension must be .pli, .bmp or .png: " + path);
    if (bmp && (image.GetFlags() & PL_IMAGE_UNCOMPRESSED) == 0)
        throw ToolError("a BMP holds uncompressed rows only");
    PLImageHeader* header = image.GetHeader();
    if (bmp && header->depth == 16 && header->redMask == 0 && header->greenMask == 0 &&
        header->blueMask == 0) {
        // A 16-bit BMP is a bit-field BMP whose masks come from the header;
        // give viewers the 5-6-5 layout the pixels have.
        header->redMask = 0xF800;
        header->greenMask = 0x07E0;
        header->blueMask = 0x001F;
    }
    OutputFile out(path);
    {
        CFile file;
        if (!file.Open(out.TempPath().c_str(), CFile::modeCreate | CFile::modeReadWrite))
            throw ToolError("cannot write " + path);
        if (bmp)
            image.SaveBMP(&file);
        else
            image.Save(&file);
        file.Close();
    }
    out.Commit();
}

}  // namespace pallas
