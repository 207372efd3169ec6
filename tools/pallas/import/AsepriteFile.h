// Reading the editor files of Aseprite (.aseprite, .ase): the header, the
// layers, every frame's duration and cels, the palette, the tags. Cel pixels
// come out as 8-bit RGBA (red, green, blue, alpha, not premultiplied), whatever
// the file's colour mode: grey values repeat into red, green and blue, and an
// index becomes its palette colour, or transparent for the file's transparent
// index (as the editor draws it, in every layer).
//
// Cels of hidden layers (or of layers inside hidden groups) and of reference
// layers are passed over unread, as the editor's exports pass them over:
// nothing in them is checked. A cel larger than the canvas, or reaching past
// it (the editor keeps such cels after the canvas is cut smaller), keeps the
// part that lies on the canvas; its x and y then give that part's place.
// Tilemap cels are drawn from their layer's tileset into pixels and become
// ordinary cels: tile id 0 is the empty tile (the id of all ones in tilesets
// without flag 4), and a flipped tile is turned about its diagonal first,
// then mirrored left to right, then top to bottom. Slices are kept in
// `slices`.
//
// The reader trusts nothing in the file: every size, count and offset is
// checked against the bytes that are really there before anything is read or
// allocated, so a cut, lying or hostile file is refused with an
// AsepriteError whose text names what is wrong and where ("frame 3: cel of
// layer 2: ..."), and memory stays within what the file's length allows:
//  - a frame count that the file's bytes cannot hold (each frame takes 16);
//  - frame and chunk sizes past the end of the file or of their frame;
//  - a cel whose pixels cannot be in its chunk (raw data shorter than
//    width x height, compressed data that could not expand so far: zlib
//    expands at most about 1032 times);
//  - zlib streams are inflated a row at a time into exactly the bytes their
//    picture needs, keeping only the rows on the canvas, so a stream that
//    expands without end stops there and a huge cel costs its visible part;
//  - a palette index past the palette, a tile past its tileset, a linked cel
//    with nothing to link to, a layer index past the layers, a tag past the
//    frames, a tileset kept in another file or of more than 2^25 pixels.
// Canvases of more than 2^25 pixels are refused too: the tool composes frames
// on them.
//
// Skipped with a note in notes() (the tool prints them on standard error):
// reference layers (the editor does not export them either), user data, cel
// extras, external file lists, the old mask and path chunks. Colour profiles
// are ignored: the pixels are taken as they are stored, as the editor's
// export writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pallas {

struct AsepriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The editor's layer blend modes, by their numbers in the file.
const char* AsepriteBlendModeName(int mode);

struct AseLayer {
    enum Type { kImage = 0, kGroup = 1, kTilemap = 2 };
    enum Flag { kVisible = 1, kBackground = 8, kReference = 64 };
    std::string name;
    uint16_t flags = 0;
    uint16_t type = kImage;
    uint16_t childLevel = 0;
    uint16_t blendMode = 0;  // 0 normal
    uint8_t opacity = 255;   // 255 when the file's header says layer opacities are not valid
    int parent = -1;         // index of the group that holds it, or -1
    uint32_t tileset = 0;    // tilemap layers: the id of their tileset
};

// A picture in RGBA rows, width x height x 4 bytes.
struct AseImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct AseCel {
    int layer = 0;
    int frame = 0;
    int x = 0;
    int y = 0;
    uint8_t opacity = 255;
    int zIndex = 0;
    int image = -1;  // index into images(); linked cels share their original's
};

struct AseTag {
    enum Direction { kForward = 0, kReverse = 1, kPingPong = 2, kPingPongReverse = 3 };
    int from = 0;
    int to = 0;
    int direction = kForward;
    int repeat = 0;  // 0: not said (the editor loops), n: n times
    std::string name;
};

// A slice's rectangle from a frame on (until the slice's next key), with its
// nine-slice centre (relative to the rectangle) and pivot (relative to its
// origin) when the slice has them.
struct AseSliceKey {
    int frame = 0;
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;  // 0: the slice is hidden from this frame on
    int32_t centerX = 0, centerY = 0;
    uint32_t centerWidth = 0, centerHeight = 0;
    int32_t pivotX = 0, pivotY = 0;
};

struct AseSlice {
    enum Flag { kNineSlice = 1, kPivot = 2 };
    std::string name;
    uint32_t flags = 0;
    std::vector<AseSliceKey> keys;
};

class AsepriteFile {
public:
    enum HeaderFlag { kLayerOpacityValid = 1, kComposeGroups = 2, kLayerUuids = 4 };

    // Reads a whole file held in memory. Throws AsepriteError.
    static AsepriteFile Read(const uint8_t* data, size_t size);

    int width = 0;
    int height = 0;
    int depth = 32;  // 32 RGBA, 16 grey and alpha, 8 indexed
    uint32_t flags = 0;
    int transparentIndex = 0;
    std::vector<int> durations;  // milliseconds, one per frame
    std::vector<AseLayer> layers;
    std::vector<AseCel> cels;  // in file order, so by frame (CelAt relies on it)
    std::vector<AseImage> images;
    std::vector<AseTag> tags;
    std::vector<AseSlice> slices;
    std::vector<std::string> notes;  // what was skipped, one line each

    int FrameCount() const { return static_cast<int>(durations.size()); }
    // The layer and every group above it are visible.
    bool VisibleInHierarchy(int layer) const;
    // The cel of a layer in a frame, or null.
    const AseCel* CelAt(int layer, int frame) const;
};

}  // namespace pallas
