// The readable animation text: Export writes it, Import reads it through a
// tokenFile.
//
// Import understands the keywords END, ANIMATION, FLAGS, FPS, FRAMESIZE,
// LAYER and FRAME in any case and skips any other token on its own;
// ImportWithReport reads the same and tells its caller of each skipped token. It adds
// to what the animation holds: layers are appended and equal image names
// share one record. Its choices (FLAGS before a layer's first FRAME, names
// without a colon, layers and frames past the limits, the token after
// ANIMATION) are recorded in docs/behaviour.md.
#include <cstdio>
#include <cstring>
#include <vector>

#include "anim/PLAnimation.h"
#include "core/PLStringUtil.h"
#include "text/tokenFile.h"

namespace {

enum Keyword { kNone = -1, kEnd, kAnimation, kFlags, kFps, kFrameSize, kLayer, kFrame };

struct KeywordText {
    const char* text;
    size_t length;
    Keyword keyword;
};
// The frames' keywords first: they are most of a text's statements.
const KeywordText kKeywords[] = {
    {"FRAME", 5, kFrame}, {"FLAGS", 5, kFlags},         {"END", 3, kEnd},
    {"LAYER", 5, kLayer}, {"FRAMESIZE", 9, kFrameSize}, {"FPS", 3, kFps},
    {"ANIMATION", 9, kAnimation},
};

// Whether the token is the keyword's capital letters in either case: a
// byte with bit 5 cleared equals a capital only when it is that letter or
// its small form, and the token's end (0) equals no letter, so the
// comparison stops at the end of the shorter one.
bool IsKeyword(const KeywordText& keyword, const char* token)
{
    for (size_t i = 0; i < keyword.length; ++i)
        if ((static_cast<unsigned char>(token[i]) & 0xDF) != static_cast<unsigned char>(keyword.text[i]))
            return false;
    return token[keyword.length] == '\0';
}

// The keyword that equals the token, case aside (at most one does).
Keyword Lookup(const char* token)
{
    for (const KeywordText& keyword : kKeywords)
        if (IsKeyword(keyword, token))
            return keyword.keyword;
    return kNone;
}

}  // namespace

// Where one import tells of the tokens it passes over.
struct PLImportSkips {
    PLImportSkipFunction function;
    void* context;
    tokenFile* file;

    void Skipped(const char* token) const
    {
        if (function != nullptr)
            function(context, token, file->getCurrentLine());
    }
};

// The image records by name during one import: an open-addressing table of
// record indices, hashed by name, that holds for each name the lowest index
// with it, as a scan in order finds it. Names are compared with the records
// themselves, and the table is built again when the number of records is not
// what it counted (a derived class's operations may add or remove records).
class PLImportNames {
public:
    explicit PLImportNames(PLAnimation& animation) : animation_(animation) { Rebuild(); }

    // The lowest index whose name is `name` (`length` bytes), or -1.
    int Find(const char* name, size_t length)
    {
        if (counted_ != animation_.GetNumberOfImages())
            Rebuild();
        for (size_t slot = Hash(name, length) & mask_;; slot = (slot + 1) & mask_) {
            const int index = slots_[slot];
            if (index < 0)
                return -1;
            if (Equals(index, name, length))
                return index;
        }
    }

    // Records `index` as where a new name was just appended.
    void Added(int index)
    {
        if (index != counted_ || animation_.GetNumberOfImages() != counted_ + 1) {
            Rebuild();
            return;
        }
        ++counted_;
        Insert(index);
    }

private:
    static size_t Hash(const char* text, size_t length)
    {
        uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (size_t i = 0; i < length; ++i)
            hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
        return static_cast<size_t>(hash ^ (hash >> 29));
    }

    // A record's name is the bytes of its field up to the first 0; `name`
    // holds no 0 in its `length` bytes.
    bool Equals(int index, const char* name, size_t length)
    {
        const PLAnimationImage* record = animation_.ImageNameGet_s(index);
        if (record == nullptr || length > sizeof record->name)
            return false;
        const bool ended = length == sizeof record->name || record->name[length] == '\0';
        return ended && std::memcmp(record->name, name, length) == 0;
    }

    // Enters a record unless an earlier one has its name.
    void Insert(int index)
    {
        if (static_cast<size_t>(counted_) * 2 > slots_.size()) {
            Rebuild();
            return;
        }
        const PLAnimationImage* record = animation_.ImageNameGet_s(index);
        const size_t length = PLFieldLength(record->name, sizeof record->name);
        size_t slot = Hash(record->name, length) & mask_;
        for (; slots_[slot] >= 0; slot = (slot + 1) & mask_)
            if (Equals(slots_[slot], record->name, length))
                return;
        slots_[slot] = index;
    }

    void Rebuild()
    {
        counted_ = animation_.GetNumberOfImages();
        size_t size = 64;
        while (size < static_cast<size_t>(counted_) * 4)
            size *= 2;
        slots_.assign(size, -1);
        mask_ = size - 1;
        for (int i = 0; i < counted_; ++i)
            Insert(i);
    }

    PLAnimation& animation_;
    std::vector<int> slots_;  // record indices, -1 for a free slot
    size_t mask_ = 0;
    int counted_ = 0;
};

// The image index for a frame's name token, adding a record when the name
// is new; -1 for "@".
int PLAnimation::ImageIndexForName(char* text, PLImportNames& names)
{
    if (text[0] == '@' && text[1] == '\0')
        return -1;
    // One pass: '^' becomes '_', letters become small, and the last colon
    // is found. A token (at most 119 bytes) fits a record's name whole.
    char* colon = nullptr;
    size_t length = 0;
    for (char* p = text; *p != '\0'; ++p, ++length) {
        if (*p == '^')
            *p = '_';
        else if (*p == ':')
            colon = p;
        else
            *p = PLAsciiLower(*p);
    }
    if (colon != nullptr && colon[1] != '\0')
        colon[1] = 'I';
    const int found = names.Find(text, length);
    if (found >= 0)
        return found;
    const int added = ImageNameAdd(text, -1);
    if (added >= 0)
        names.Added(added);
    return added;
}

int PLAnimation::Import(tokenFile* file)
{
    return ImportWithReport(file, nullptr, nullptr);
}

int PLAnimation::ImportWithReport(tokenFile* file, PLImportSkipFunction skipped, void* context)
{
    if (file == nullptr)
        return 0;
    char token[TOKEN_BUFFER_SIZE];
    file->getToken(token);
    if (token[0] == '\0' || Lookup(token) != kAnimation)
        return 0;
    ImportName(file);

    PLImportNames names(*this);
    const PLImportSkips skips{skipped, context, file};
    while (!file->eof()) {
        file->getToken(token);
        if (token[0] == '\0')
            return 1;
        switch (Lookup(token)) {
        case kEnd:
            return 1;
        case kFlags:
            header.loopFlags = static_cast<uint8_t>(file->getInt());
            break;
        case kFps:
            header.fps = static_cast<uint8_t>(file->getInt());
            break;
        case kFrameSize:
            header.width = static_cast<uint16_t>(file->getInt());
            header.height = static_cast<uint16_t>(file->getInt());
            break;
        case kLayer:
            ImportLayer(file, names, skips);
            break;
        default:
            skips.Skipped(token);
            break;
        }
    }
    return 1;
}

// The token after ANIMATION: a name, not used, or the FLAGS keyword that
// Export writes in its place (see the top of this file).
void PLAnimation::ImportName(tokenFile* file)
{
    char token[TOKEN_BUFFER_SIZE];
    file->getToken(token);
    if (Lookup(token) == kFlags)
        header.loopFlags = static_cast<uint8_t>(file->getInt());
}

void PLAnimation::ImportLayer(tokenFile* file, PLImportNames& names, const PLImportSkips& skips)
{
    const int layer = LayerAdd(static_cast<uint32_t>(file->getInt()), -1);
    int counter = 1;
    int last = -1;  // the frame stored last in this layer
    char token[TOKEN_BUFFER_SIZE];
    while (!file->eof()) {
        file->getToken(token);
        if (token[0] == '\0')
            return;
        switch (Lookup(token)) {
        case kEnd:
            return;
        case kFlags: {
            if (last < 0)
                skips.Skipped(token);
            const int32_t flags = file->getInt();
            if (last >= 0 && ValidLayer(layer) && ValidFrame(last))
                FrameGet(layer, last)->flags = flags;
            break;
        }
        case kFrame: {
            const int32_t x = file->getInt();
            const int32_t y = file->getInt();
            file->getToken(token);
            if (layer >= 0 && counter <= PL_ANIMATION_MAX_COUNT &&
                StoreImportedFrame(layer, counter - 1, x, y, token, names))
                last = counter - 1;
            ++counter;
            break;
        }
        default:
            skips.Skipped(token);
            break;
        }
    }
}

// Builds frame `index` of a layer from a FRAME statement and stores it,
// making room for it first; false when it could not be stored.
bool PLAnimation::StoreImportedFrame(int layer, int index, int32_t x, int32_t y, char* imageName,
                                     PLImportNames& names)
{
    const size_t size = header.frameStructureSize;
    unsigned char local[64] = {};
    unsigned char* record = size <= sizeof local ? local : new unsigned char[size]();
    PLAnimationFrame* frame = reinterpret_cast<PLAnimationFrame*>(record);
    frame->x = static_cast<int16_t>(x);
    frame->y = static_cast<int16_t>(y);
    frame->flags = 0;
    frame->image = static_cast<int16_t>(ImageIndexForName(imageName, names));
    if (index >= header.numberOfFrames)
        SetNumberOfFrames(index + 1);
    // The size is checked again: a derived class may have changed it.
    const bool stored = ValidLayer(layer) && ValidFrame(index) && header.frameStructureSize <= size &&
                        FrameAdd(layer, frame, index) >= 0;
    if (record != local)
        delete[] record;
    return stored;
}

int PLAnimation::Export(FILE* file)
{
    if (file == nullptr)
        return 1;
    std::fputs("//--------------------------------------------------------------------------\n", file);
    std::fputs("Animation", file);
    std::fprintf(file, "  Flags %d\n", static_cast<int>(header.loopFlags));
    std::fprintf(file, "  FPS %d\n", static_cast<int>(header.fps));
    if (header.width != 0)
        std::fprintf(file, "  FrameSize %d %d\n", static_cast<int>(header.width), static_cast<int>(header.height));
    for (int32_t layer = 0; layer < layers.count; ++layer) {
        std::fprintf(file, "  Layer %d\n", static_cast<int>(static_cast<int32_t>(layers[layer].id)));
        for (int f = 0; f < header.numberOfFrames; ++f) {
            const PLAnimationFrame* frame = FrameGet(layer, f);
            char imageName[129] = "@";
            const PLAnimationImage* record = ImageNameGet_s(frame->image);
            if (record != nullptr) {
                const size_t length = PLFieldLength(record->name, sizeof record->name);
                for (size_t i = 0; i < length; ++i)
                    imageName[i] = record->name[i] == ' ' ? '^' : record->name[i];
                imageName[length] = '\0';
            }
            std::fprintf(file, "    Frame %d %d %s\n", static_cast<int>(frame->x), static_cast<int>(frame->y),
                         imageName);
            std::fprintf(file, "      Flags %d\n", static_cast<int>(frame->flags));
        }
        std::fputs("  End\n", file);
    }
    std::fputs("End\n", file);
    return 1;
}
