// The glyph map: reading and writing its file, and the lookups by binary
// search over its sorted records.
#include "font/PLGlyphMap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/CFile.h"
#include "core/CMemFile.h"
#include "core/internal/PLBytes.h"

namespace {

// Keeps glyph and kerning records in two sorted arrays and converts them to and from a
// little-endian byte stream. Load decodes the bytes into temporary vectors and hands them to
// SetRecords, which checks the order and copies them into malloc'ed arrays the map owns. Find and
// Kerning then rely on that order for their binary searches. The metrics live in header_, while
// the record counts in use are glyphCount_ and pairCount_. Callers can compare generation_ to
// notice that something derived from the map is out of date.
const char kMagic[4] = {'P', 'L', 'G', 'M'};
enum { kVersion = 1, kLastCodePoint = 0x10FFFF };

PLGlyphMapHeader EmptyHeader()
{
    PLGlyphMapHeader header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    return header;
}

int16_t Signed16(const unsigned char* p)
{
    // Narrowing to 16 bits first and then reinterpreting the sign turns the stored value 0xFFFE
    // into -2.
    return static_cast<int16_t>(static_cast<uint16_t>(PLBytes::Read16(p)));
}

// Strictly ascending order also rules out duplicates, so a code point has at most one record to
// find. Code points above 0x10FFFF are refused, and a count of 0 passes without touching the
// pointer, which may then be null.
bool GlyphsSorted(const PLGlyphRecord* glyphs, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (glyphs[i].codePoint > kLastCodePoint)
            return false;
        if (i > 0 && glyphs[i - 1].codePoint >= glyphs[i].codePoint)
            return false;
    }
    return true;
}

// Orders pairs by left and then by right: (65, 86) comes before (65, 87), which comes before (66,
// 1). PairsSorted and the search in Kerning must use this same order, or existing pairs would be
// missed.
bool PairBefore(const PLKerningRecord& a, const PLKerningRecord& b)
{
    return a.left != b.left ? a.left < b.left : a.right < b.right;
}

bool PairsSorted(const PLKerningRecord* pairs, size_t count)
{
    for (size_t i = 1; i < count; ++i)
        if (!PairBefore(pairs[i - 1], pairs[i]))
            return false;
    return true;
}

}  // namespace

PLGlyphMap::PLGlyphMap()
    : header_(EmptyHeader()), glyphs_(nullptr), glyphCount_(0), pairs_(nullptr), pairCount_(0),
      generation_(0)
{}

PLGlyphMap::~PLGlyphMap()
{
    Clear();
}

void PLGlyphMap::Clear()
{
    std::free(glyphs_);
    std::free(pairs_);
    glyphs_ = nullptr;
    pairs_ = nullptr;
    glyphCount_ = 0;
    pairCount_ = 0;
    // The metrics go back to 0 along with the records, while the magic and version stay filled in.
    header_ = EmptyHeader();
    ++generation_;
}

void PLGlyphMap::SetMetrics(int ascent, int lineHeight, int textSpacing, uint32_t fallback,
                            bool smooth)
{
    // The metrics are stored in the file's 16-bit fields, so only values from -32768 to 32767 keep
    // their value.
    header_.ascent = static_cast<int16_t>(ascent);
    header_.lineHeight = static_cast<int16_t>(lineHeight);
    header_.textSpacing = static_cast<int16_t>(textSpacing);
    header_.fallback = fallback;
    header_.flags = smooth ? PL_GLYPH_MAP_SMOOTH : 0;
    ++generation_;
}

int PLGlyphMap::SetRecords(const PLGlyphRecord* glyphs, size_t glyphCount,
                           const PLKerningRecord* pairs, size_t pairCount)
{
    // Only the records are dropped here, not the metrics, so on success a builder may call
    // SetMetrics before or after this method.
    std::free(glyphs_);
    std::free(pairs_);
    glyphs_ = nullptr;
    pairs_ = nullptr;
    glyphCount_ = pairCount_ = 0;
    if ((glyphCount > 0 && glyphs == nullptr) || (pairCount > 0 && pairs == nullptr) ||
        !GlyphsSorted(glyphs, glyphCount) || !PairsSorted(pairs, pairCount))
        return 0;
    // malloc(0) may give null; keep at least one record's room.
    glyphs_ = static_cast<PLGlyphRecord*>(std::malloc(sizeof(PLGlyphRecord) * (glyphCount + 1)));
    pairs_ = static_cast<PLKerningRecord*>(std::malloc(sizeof(PLKerningRecord) * (pairCount + 1)));
    // One allocation may have succeeded when the other failed; Clear frees whichever exists, since
    // free accepts null.
    if (glyphs_ == nullptr || pairs_ == nullptr) {
        Clear();
        return 0;
    }
    if (glyphCount > 0)
        std::memcpy(glyphs_, glyphs, sizeof(PLGlyphRecord) * glyphCount);
    if (pairCount > 0)
        std::memcpy(pairs_, pairs, sizeof(PLKerningRecord) * pairCount);
    glyphCount_ = glyphCount;
    pairCount_ = pairCount;
    ++generation_;
    return 1;
}

int PLGlyphMap::Load(CFile& file)
{
    // Emptying the map first means that each failure return below leaves it empty, metrics
    // included.
    Clear();
    unsigned char raw[sizeof(PLGlyphMapHeader)];
    if (file.Read(raw, sizeof raw) != sizeof raw || std::memcmp(raw, kMagic, sizeof kMagic) != 0 ||
        PLBytes::Read16(raw + 4) != kVersion)
        return 0;
    const uint32_t glyphCount = PLBytes::Read32(raw + 8);
    const uint32_t pairCount = PLBytes::Read32(raw + 12);
    // Sized in 64 bits, and checked against what the stream really holds
    // before anything is allocated.
    const uint64_t glyphBytes = uint64_t{glyphCount} * sizeof(PLGlyphRecord);
    // In 32 bits the product could wrap and pass the check: 0x20000000 records of 12 bytes need
    // 0x180000000 bytes, which would shrink to 0x80000000.
    const uint64_t pairBytes = uint64_t{pairCount} * sizeof(PLKerningRecord);
    if (glyphBytes + pairBytes > PLBytes::BytesLeft(file))
        return 0;
    std::vector<unsigned char> bytes;
    std::vector<PLGlyphRecord> glyphs;
    std::vector<PLKerningRecord> pairs;
    try {
        bytes.resize(static_cast<size_t>(glyphBytes + pairBytes));
        glyphs.resize(glyphCount);
        pairs.resize(pairCount);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // A map without records is valid and ends after its header, so there is nothing to read.
    if (!bytes.empty() &&
        file.Read(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size())
        return 0;
    const unsigned char* p = bytes.data();
    // Fields are decoded one by one at their file offsets, so the result does not depend on the
    // machine's byte order.
    for (PLGlyphRecord& g : glyphs) {
        g.codePoint = PLBytes::Read32(p);
        g.frame = static_cast<uint16_t>(PLBytes::Read16(p + 4));
        g.left = Signed16(p + 6);
        g.advance = static_cast<int32_t>(PLBytes::Read32(p + 8));
        p += sizeof(PLGlyphRecord);
    }
    for (PLKerningRecord& k : pairs) {
        k.left = PLBytes::Read32(p);
        k.right = PLBytes::Read32(p + 4);
        k.adjust = static_cast<int32_t>(PLBytes::Read32(p + 8));
        p += sizeof(PLKerningRecord);
    }
    // Order is checked by SetRecords, and the header fields are taken over only after it succeeds,
    // so refused records leave no metrics behind.
    if (!SetRecords(glyphs.data(), glyphs.size(), pairs.data(), pairs.size()))
        return 0;
    // Masking drops flag bits this version does not know, so a later Save does not write them
    // back.
    header_.flags = static_cast<uint16_t>(PLBytes::Read16(raw + 6)) & PL_GLYPH_MAP_SMOOTH;
    header_.glyphCount = glyphCount;
    header_.kerningCount = pairCount;
    header_.ascent = Signed16(raw + 16);
    header_.lineHeight = Signed16(raw + 18);
    header_.textSpacing = Signed16(raw + 20);
    header_.fallback = PLBytes::Read32(raw + 24);
    ++generation_;
    return 1;
}

int PLGlyphMap::LoadFromMemory(const void* data, size_t size)
{
    // CMemFile is given a 32-bit length, so a larger size is refused instead of being cut short.
    // Clear gives this path the same empty result as a failed Load.
    if (data == nullptr || size > 0xFFFFFFFFu) {
        Clear();
        return 0;
    }
    CMemFile file(data, static_cast<uint32_t>(size));
    return Load(file);
}

int PLGlyphMap::Save(CFile& file) const
{
    if (!GlyphsSorted(glyphs_, glyphCount_) || !PairsSorted(pairs_, pairCount_) ||
        glyphCount_ > 0xFFFFFFFFu || pairCount_ > 0xFFFFFFFFu)
        return 0;
    // The vector starts zeroed, which is what writes the two reserved header fields, at offsets 22
    // and 28, as 0. Two glyphs and one pair take 32 + 24 + 12 = 68 bytes.
    std::vector<unsigned char> bytes(sizeof(PLGlyphMapHeader) +
                                     glyphCount_ * sizeof(PLGlyphRecord) +
                                     pairCount_ * sizeof(PLKerningRecord));
    unsigned char* p = bytes.data();
    std::memcpy(p, kMagic, sizeof kMagic);
    PLBytes::Write16(p + 4, kVersion);
    PLBytes::Write16(p + 6, header_.flags);
    // The counts come from the arrays in use, because SetRecords does not update the count fields
    // in header_.
    PLBytes::Write32(p + 8, static_cast<uint32_t>(glyphCount_));
    PLBytes::Write32(p + 12, static_cast<uint32_t>(pairCount_));
    PLBytes::Write16(p + 16, static_cast<uint16_t>(header_.ascent));
    PLBytes::Write16(p + 18, static_cast<uint16_t>(header_.lineHeight));
    PLBytes::Write16(p + 20, static_cast<uint16_t>(header_.textSpacing));
    PLBytes::Write32(p + 24, header_.fallback);
    p += sizeof(PLGlyphMapHeader);
    for (size_t i = 0; i < glyphCount_; ++i, p += sizeof(PLGlyphRecord)) {
        PLBytes::Write32(p, glyphs_[i].codePoint);
        PLBytes::Write16(p + 4, glyphs_[i].frame);
        PLBytes::Write16(p + 6, static_cast<uint16_t>(glyphs_[i].left));
        PLBytes::Write32(p + 8, static_cast<uint32_t>(glyphs_[i].advance));
    }
    for (size_t i = 0; i < pairCount_; ++i, p += sizeof(PLKerningRecord)) {
        PLBytes::Write32(p, pairs_[i].left);
        PLBytes::Write32(p + 4, pairs_[i].right);
        PLBytes::Write32(p + 8, static_cast<uint32_t>(pairs_[i].adjust));
    }
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return 1;
}

bool PLGlyphMap::Find(uint32_t codePoint, PLGlyphInfo& info) const
{
    const PLGlyphRecord* begin = glyphs_;
    const PLGlyphRecord* end = glyphs_ + glyphCount_;
    const PLGlyphRecord* it = std::lower_bound(
        begin, end, codePoint,
        [](const PLGlyphRecord& g, uint32_t c) { return g.codePoint < c; });
    // lower_bound gives the first record not below the code point, which may be a different one,
    // hence the comparison. On a miss, info is left untouched.
    if (glyphs_ == nullptr || it == end || it->codePoint != codePoint)
        return false;
    info.codePoint = codePoint;
    info.frame = it->frame == PL_GLYPH_NO_FRAME ? -1 : it->frame;
    info.left = it->left;
    info.advance = it->advance;
    return true;
}

int32_t PLGlyphMap::Kerning(uint32_t left, uint32_t right) const
{
    if (pairs_ == nullptr)
        return 0;
    const PLKerningRecord key{left, right, 0};
    const PLKerningRecord* begin = pairs_;
    const PLKerningRecord* end = pairs_ + pairCount_;
    const PLKerningRecord* it = std::lower_bound(begin, end, key, PairBefore);
    // For an absent pair the search lands on its successor or the end, so both halves are compared
    // before adjust is used. The 0 in key plays no part, as PairBefore ignores adjust.
    return it != end && it->left == left && it->right == right ? it->adjust : 0;
}
