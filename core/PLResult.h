/// \file
/// Result codes of the loaders, by name, and one short text for each.
///
/// The image loaders return 0 or a negative code; the numbers are those the
/// file formats have always used, so some stand for more than one cause (the
/// image file's -1 is a file that cannot be opened, a short preamble or short
/// pixel data) and the same number means different things in the two image
/// formats. Each cause has its own name here; equal names share a value.
/// PLResultText turns a loader's code into text for a message, so that a
/// program never prints a bare number.
#pragma once

#include "core/PLExport.h"

/// PLImage::Load (the image file) and PLImage::Save.
enum {
    PL_LOAD_OK = 0,
    PL_LOAD_CANNOT_OPEN = -1,     ///< by name: the file cannot be opened
    PL_LOAD_SHORT_PREAMBLE = -1,  ///< fewer than the 12 bytes of signature, version and length
    PL_LOAD_SHORT_PIXELS = -1,    ///< the pixel data is shorter than the header's `size`
    PL_LOAD_BAD_SIGNATURE = -2,   ///< not "PLIM"
    PL_LOAD_BAD_VERSION = -3,     ///< a version other than 256
    PL_LOAD_SHORT_HEADER = -4,    ///< the 40-byte header is cut short
    PL_LOAD_SIZE_TOO_SMALL = -5,  ///< uncompressed rows do not fit `size`
    PL_LOAD_OUT_OF_MEMORY = -10,  ///< either image loader: the buffer cannot be allocated
    PL_SAVE_OK = 1,
    PL_SAVE_CANNOT_OPEN = 0  ///< Save by name: the file cannot be opened
};

/// PLImage::LoadBMP and SaveBMP.
enum {
    PL_BMP_OK = 0,
    PL_BMP_CANNOT_OPEN = -1,        ///< by name: the file cannot be opened
    PL_BMP_SHORT_FILE_HEADER = -1,  ///< fewer than the 14 bytes of the file header
    PL_BMP_NOT_BMP = -2,            ///< the type is not "BM"
    PL_BMP_SHORT_INFO_HEADER = -3,  ///< fewer than 40 bytes after the file header
    PL_BMP_BAD_HEADER_SIZE = -4,    ///< an information header neither 40 nor 12 bytes long
    PL_BMP_SHORT_CORE_HEADER = -5,  ///< the 12-byte core header is cut short
    PL_BMP_SHORT_PIXELS = -7,       ///< the pixel data is shorter than the rows need
    PL_BMP_COMPRESSED = -8,         ///< run-length or other compression
    PL_BMP_BAD_DIMENSIONS = -9,     ///< width or height outside 0..65535, a bad bit count,
                                    ///< or rows beyond the 32-bit size
    PL_BMP_SAVE_NO_ROWS = -1        ///< SaveBMP: the image has no uncompressed rows
};

/// PLImage::Shrink.
enum {
    PL_SHRINK_OK = 0,
    PL_SHRINK_NO_ROWS = -1,       ///< the image has no uncompressed rows
    PL_SHRINK_OUT_OF_MEMORY = -1  ///< the trimmed buffer cannot be allocated
};

/// PLAnimation::Load and Import.
enum {
    PL_ANIMATION_LOADED = 1,  ///< loaded
    PL_ANIMATION_REFUSED = 0  ///< refused: not an animation, damaged, or out of memory
};

/// tokenFile::open.
enum {
    PL_TOKEN_OPEN_OK = 0,      ///< open
    PL_TOKEN_OPEN_FAILED = -1  ///< the file cannot be opened, or a null stream
};

/// The loaders whose codes PLResultText knows.
enum PLResultSource {
    PL_RESULT_IMAGE_FILE,  ///< PLImage::Load
    PL_RESULT_BMP,         ///< PLImage::LoadBMP
    PL_RESULT_ANIMATION,   ///< PLAnimation::Load and Import
    PL_RESULT_TOKEN_FILE   ///< tokenFile::open
};

/// A short text for a loader's result, for a message.
/// \param source which loader returned `code`
/// \param code the loader's result
/// \return the text ("not a BMP file", "loaded"), static storage, never
///         null; a code the loader does not return reads "unknown result"
PALLAS_API const char* PLResultText(PLResultSource source, int code);
