// BMP import and export of PLImage.
//
// Import takes the rows as the file stores them, whatever the bit count, and
// turns them top-down; export writes the rows bottom-up behind a 14-byte
// file header and a 40-byte information header (with three channel masks at
// depth 16). Neither converts pixels or handles colour tables. Both work from
// the stream's current position, so a BMP may sit inside a larger file.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/PLImage.h"
#include "core/internal/PLBytes.h"

namespace {

const uint32_t kBM = 0x4D42;
const uint32_t kFileHeaderSize = 14;
const uint32_t kInfoHeaderSize = 40;
const uint32_t kCoreHeaderSize = 12;
const uint32_t kMaskBytes = 12;
const uint32_t kCompressionNone = 0;
const uint32_t kCompressionBitFields = 3;

// What LoadBMP takes from the headers.
struct BmpLayout {
    int64_t width;
    int64_t height;  // negative: rows stored top-down
    uint32_t bitCount;
    uint32_t compression;
};

// Swaps rows so that the last becomes the first.
void ReverseRows(unsigned char* pixels, size_t pitch, size_t height)
{
    if (height < 2)
        return;
    for (size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * pitch, pixels + (top + 1) * pitch, pixels + bottom * pitch);
}

// Rows are read in blocks of about this many bytes.
const size_t kRowBlockBytes = 256 * 1024;

// Reads `count` rows of `fileRow` bytes into rows `row` bytes apart, each in
// its final place: top-down files in one read; bottom-up files a block of
// rows at a time, each block read straight into the part of the image where
// its rows end and turned over there while it is still in the cache. Rows
// differ in length only for 15-bit files, whose rows are shorter than the
// image's: their block is read into its part's end and each row moved to its
// place and padded with zeros.
bool ReadRows(CFile& file, unsigned char* rows, size_t row, size_t fileRow, size_t count, bool topDown)
{
    if (count == 0 || row == 0)
        return true;
    if (topDown && fileRow == row)
        return file.Read(rows, static_cast<uint32_t>(row * count)) == row * count;
    const size_t perBlock = std::max<size_t>(1, kRowBlockBytes / row);
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(perBlock, count - done);
        unsigned char* part = rows + (topDown ? done : count - done - n) * row;
        const size_t shortBy = row - fileRow;
        unsigned char* in = part + n * shortBy;
        const size_t bytes = n * fileRow;
        if (bytes > 0 && file.Read(in, static_cast<uint32_t>(bytes)) != bytes)
            return false;
        if (shortBy > 0) {
            // Row r lands below where row r + 1 starts, so moving them in
            // order never overwrites one not yet moved.
            for (size_t r = 0; r < n; ++r) {
                std::memmove(part + r * row, in + r * fileRow, fileRow);
                std::memset(part + r * row + fileRow, 0, shortBy);
            }
        }
        if (!topDown)
            ReverseRows(part, row, n);
        done += n;
    }
    return true;
}

}  // namespace

int PLImage::LoadBMP(CFile* file)
{
    using namespace PLBytes;
    Create(PL_IMAGE_UNCOMPRESSED, 1, 1, 24, -1, nullptr);
    const uint32_t start = file->GetPosition();

    unsigned char fileHeader[kFileHeaderSize];
    if (file->Read(fileHeader, kFileHeaderSize) < kFileHeaderSize)
        return PL_BMP_SHORT_FILE_HEADER;
    if (Read16(fileHeader) != kBM)
        return PL_BMP_NOT_BMP;

    // A complete core header is accepted even when the file is too short to
    // hold the 40 bytes of an information header.
    unsigned char info[kInfoHeaderSize];
    const uint32_t got = file->Read(info, kInfoHeaderSize);
    const uint32_t headerSize = got >= 4 ? Read32(info) : 0;
    if (got < kInfoHeaderSize && !(headerSize == kCoreHeaderSize && got >= kCoreHeaderSize))
        return PL_BMP_SHORT_INFO_HEADER;

    BmpLayout bmp;
    if (headerSize == kInfoHeaderSize) {
        bmp.width = static_cast<int32_t>(Read32(info + 4));
        bmp.height = static_cast<int32_t>(Read32(info + 8));
        bmp.bitCount = Read16(info + 14);
        bmp.compression = Read32(info + 16);
    } else if (headerSize == kCoreHeaderSize) {
        bmp.width = Read16(info + 4);
        bmp.height = Read16(info + 6);
        bmp.bitCount = Read16(info + 10);
        bmp.compression = kCompressionNone;
    } else {
        return PL_BMP_BAD_HEADER_SIZE;
    }

    if (bmp.compression != kCompressionNone && bmp.compression != kCompressionBitFields)
        return PL_BMP_COMPRESSED;
    const bool topDown = bmp.height < 0;
    const int64_t height = topDown ? -bmp.height : bmp.height;
    if (bmp.width < 0 || bmp.width > 65535 || height > 65535 || bmp.bitCount == 0 ||
        bmp.bitCount > 32)
        return PL_BMP_BAD_DIMENSIONS;

    // The buffer is sized from the pitch the image will use (15 bits count
    // as 16), so that buffer, size and pitch agree whatever the file says;
    // the file's rows are as long as its own bit count makes them.
    const int bits = bmp.bitCount == 15 ? 16 : static_cast<int>(bmp.bitCount);
    const uint64_t rowBytes = (static_cast<uint64_t>(bmp.width) * bits + 31) / 32 * 4;
    const uint64_t fileRowBytes = (static_cast<uint64_t>(bmp.width) * bmp.bitCount + 31) / 32 * 4;
    const uint64_t pixelBytes = rowBytes * static_cast<uint64_t>(height);
    const uint64_t fileBytes = fileRowBytes * static_cast<uint64_t>(height);
    if (pixelBytes + 4 > UINT32_MAX)
        return PL_BMP_BAD_DIMENSIONS;

    const uint64_t dataStart = static_cast<uint64_t>(start) + Read32(fileHeader + 10);
    const uint64_t length = file->GetLength();
    // The image takes the file's layout with `buffer` (owned) as its pixels.
    auto takeLayout = [&](unsigned char* buffer, uint32_t flags, uint32_t size) {
        ReleasePixels();
        pixels = buffer;
        ownsPixels = 1;
        header.width = static_cast<uint16_t>(bmp.width);
        header.height = static_cast<uint16_t>(height);
        header.depth = static_cast<uint8_t>(bmp.bitCount);
        header.flags = flags;
        header.type = 0;
        header.size = size;
        SelectFormat();
        UpdatePointers();
    };
    if (dataStart > length || length - dataStart < fileBytes || dataStart > INT32_MAX) {
        // Short pixel data: nothing is allocated for rows that are not there.
        takeLayout(nullptr, 0, 0);
        return PL_BMP_SHORT_PIXELS;
    }

    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(pixelBytes) + 4));
    if (buffer == nullptr)
        return PL_LOAD_OUT_OF_MEMORY;
    std::memset(buffer + pixelBytes, 0, 4);
    takeLayout(buffer, PL_IMAGE_UNCOMPRESSED, static_cast<uint32_t>(pixelBytes + 4));

    file->Seek(static_cast<int32_t>(dataStart), CFile::begin);
    if (!ReadRows(*file, pixels, static_cast<size_t>(rowBytes), static_cast<size_t>(fileRowBytes),
                  header.height, topDown))
        return PL_BMP_SHORT_PIXELS;
    header.origWidth = header.width;
    header.origHeight = header.height;
    header.xOffset = 0;
    header.yOffset = 0;
    return PL_BMP_OK;
}

int PLImage::LoadBMP(const char* name)
{
    CFile file;
    if (!file.Open(name, CFile::modeRead))
        return PL_BMP_CANNOT_OPEN;
    const int result = LoadBMP(&file);
    file.Close();
    return result;
}

int PLImage::SaveBMP(CFile* file)
{
    using namespace PLBytes;
    if (!HoldsRows() || pitch < 0)
        return PL_BMP_SAVE_NO_ROWS;
    const uint64_t pixelBytes = static_cast<uint64_t>(pitch) * header.height;
    if (pixelBytes > header.size)
        return PL_BMP_SAVE_NO_ROWS;

    const bool bitFields = header.depth == 16;
    const uint32_t headersSize = kFileHeaderSize + kInfoHeaderSize + (bitFields ? kMaskBytes : 0);
    unsigned char headers[kFileHeaderSize + kInfoHeaderSize + kMaskBytes] = {};
    Write16(headers + 0, kBM);
    Write32(headers + 2, static_cast<uint32_t>(pixelBytes) + headersSize);
    Write32(headers + 10, headersSize);
    Write32(headers + 14, kInfoHeaderSize);
    Write32(headers + 18, header.width);
    Write32(headers + 22, header.height);
    Write16(headers + 26, 1);
    Write16(headers + 28, header.depth == 15 ? 16u : header.depth);
    Write32(headers + 30, bitFields ? kCompressionBitFields : kCompressionNone);
    Write32(headers + 34, static_cast<uint32_t>(pixelBytes));
    if (bitFields) {
        // An image made by Create carries no masks, and a bit-field BMP with
        // masks 0 shows black everywhere: such an image gets the masks of the
        // 5-6-5 layout that its 16-bit pixels have. Masks set by the host stay.
        const bool noMasks = header.redMask == 0 && header.greenMask == 0 && header.blueMask == 0;
        Write32(headers + 54, noMasks ? 0xF800u : header.redMask);
        Write32(headers + 58, noMasks ? 0x07E0u : header.greenMask);
        Write32(headers + 62, noMasks ? 0x001Fu : header.blueMask);
    }
    file->Write(headers, headersSize);
    for (int y = header.height - 1; y >= 0; --y)
        file->Write(pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch), static_cast<uint32_t>(pitch));
    return PL_BMP_OK;
}

int PLImage::SaveBMP(const char* name)
{
    CFile file;
    if (!file.Open(name, CFile::modeCreate | CFile::modeReadWrite))
        return PL_BMP_CANNOT_OPEN;
    const int result = SaveBMP(&file);
    file.Close();
    return result;
}
