// Texts of the loaders' result codes.
#include "core/PLResult.h"

namespace {

// Returns null for a code it has no text for, as the other three helpers do, and leaves the
// fallback wording to PLResultText.
const char* ImageFileText(int code)
{
    switch (code) {
    case PL_LOAD_OK:
        return "loaded";
    // Three names share the value -1, and a switch cannot hold two labels of equal value, so one
    // label and one text cover them all.
    case PL_LOAD_SHORT_PREAMBLE:  // also PL_LOAD_CANNOT_OPEN and PL_LOAD_SHORT_PIXELS
        return "cannot be opened, or ends before its data";
    case PL_LOAD_BAD_SIGNATURE:
        return "not an image file";
    case PL_LOAD_BAD_VERSION:
        return "an image file of an unknown version";
    case PL_LOAD_SHORT_HEADER:
        return "the image header is cut short";
    case PL_LOAD_SIZE_TOO_SMALL:
        return "the pixel data is too small for the image";
    case PL_LOAD_OUT_OF_MEMORY:
        return "out of memory for the pixels";
    default:
        return nullptr;
    }
}

// Kept apart from ImageFileText because the numbers clash: -3 is a short information header here
// but an unknown version there.
const char* BmpText(int code)
{
    switch (code) {
    case PL_BMP_OK:
        return "loaded";
    case PL_BMP_SHORT_FILE_HEADER:  // also PL_BMP_CANNOT_OPEN
        return "cannot be opened, or shorter than a BMP file header";
    case PL_BMP_NOT_BMP:
        return "not a BMP file";
    case PL_BMP_SHORT_INFO_HEADER:
        return "the BMP information header is cut short";
    case PL_BMP_BAD_HEADER_SIZE:
        return "a BMP header of an unknown kind";
    case PL_BMP_SHORT_CORE_HEADER:
        return "the BMP core header is cut short";
    case PL_BMP_SHORT_PIXELS:
        return "the BMP pixel data is cut short";
    case PL_BMP_COMPRESSED:
        return "a compressed BMP, which is not read";
    case PL_BMP_BAD_DIMENSIONS:
        return "a BMP of unsupported size or bit count";
    // Both image loaders share this code, -10, so it has no PL_BMP_ name.
    case PL_LOAD_OUT_OF_MEMORY:
        return "out of memory for the pixels";
    default:
        return nullptr;
    }
}

// Success is 1 and refusal is 0, whereas 0 means loaded for the image loaders; a refused animation
// looked up under the wrong source would read "loaded".
const char* AnimationText(int code)
{
    switch (code) {
    case PL_ANIMATION_LOADED:
        return "loaded";
    case PL_ANIMATION_REFUSED:
        return "not a readable animation";
    default:
        return nullptr;
    }
}

const char* TokenFileText(int code)
{
    switch (code) {
    case PL_TOKEN_OPEN_OK:
        return "opened";
    case PL_TOKEN_OPEN_FAILED:
        return "cannot be opened";
    default:
        return nullptr;
    }
}

}  // namespace

const char* PLResultText(PLResultSource source, int code)
{
    const char* text = nullptr;
    // A source outside the enumeration matches no case and leaves text null.
    switch (source) {
    case PL_RESULT_IMAGE_FILE:
        text = ImageFileText(code);
        break;
    case PL_RESULT_BMP:
        text = BmpText(code);
        break;
    case PL_RESULT_ANIMATION:
        text = AnimationText(code);
        break;
    case PL_RESULT_TOKEN_FILE:
        text = TokenFileText(code);
        break;
    }
    // Both kinds of unknown input end here: PL_RESULT_BMP with -6 gets null from BmpText and reads
    // "unknown result".
    return text != nullptr ? text : "unknown result";
}
