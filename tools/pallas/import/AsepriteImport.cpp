// Aseprite layers, cels and tags made into animations and 32-bit images.
#include "import/AsepriteImport.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "common/AlphaBlend.h"
#include "image/PLBlitFlags.h"
#include "common/Bytes.h"

namespace pallas {

namespace {

// About 100 MB of 23-byte records.
const uint64_t kMostRecords = uint64_t(1) << 22;

// A canvas-sized picture, transparent.
AseImage Canvas(const AsepriteFile& file)
{
    // Zero bytes give alpha 0 everywhere, which Trim later reads as nothing drawn. The cast to
    // size_t comes first so the whole product is computed in that type rather than in int.
    AseImage canvas;
    canvas.width = file.width;
    canvas.height = file.height;
    canvas.rgba.assign(static_cast<size_t>(file.width) * file.height * 4, 0);
    return canvas;
}

// Draws a picture at (x, y) on the canvas, clipped, by the normal blend.
void DrawOver(AseImage& canvas, const AseImage& picture, int x, int y, int opacity)
{
    // right and bottom are exclusive, so a picture wholly off the canvas gives an empty range and
    // draws nothing. A picture 10 wide at x = -3 covers canvas columns 0 to 6, and col - x then
    // reads its own columns 3 to 9.
    const int left = std::max(0, x), top = std::max(0, y);
    const int right = std::min(canvas.width, x + picture.width);
    const int bottom = std::min(canvas.height, y + picture.height);
    for (int row = top; row < bottom; ++row)
        for (int col = left; col < right; ++col)
            BlendNormal(&canvas.rgba[(static_cast<size_t>(row) * canvas.width + col) * 4],
                        &picture.rgba[(static_cast<size_t>(row - y) * picture.width + (col - x)) * 4],
                        opacity);
}

// What one layer of the animation draws in one frame: a picture at a place.
struct Drawn {
    // Holds no pixels while empty is true, and ImageFor moves the pixels out of it.
    AseImage picture;
    // Canvas position of the trimmed picture's top left corner, which can differ from the cel's
    // own x and y.
    int x = 0;
    int y = 0;
    // Kept apart from the pixels, so frames that differ in opacity alone can share one image. It
    // ends up in the frame record's flags.
    int opacity = 255;
    bool empty = true;
    // Stays -1 for a composed group, whose pixels belong to no single file image. ImageFor then
    // goes by content alone.
    int sourceImage = -1;  // the file's image, when the picture is that image cut and trimmed
};

// The part of a picture placed at (x, y) that lies on the canvas and has
// pixels of alpha above 0.
Drawn Trim(const AseImage& picture, int x, int y, int canvasWidth, int canvasHeight)
{
    Drawn out;
    // The bounds start inside out, so the first visible pixel sets all four. Both loops start past
    // the rows and columns that lie left of or above the canvas and stop at its far edges.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int row = std::max(0, -y); row < picture.height && y + row < canvasHeight; ++row)
        for (int col = std::max(0, -x); col < picture.width && x + col < canvasWidth; ++col)
            if (picture.rgba[(static_cast<size_t>(row) * picture.width + col) * 4 + 3] != 0) {
                left = std::min(left, col);
                right = std::max(right, col);
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
    // No visible pixel was found, so the caller gets the default Drawn, with empty still true and
    // the position 0, 0.
    if (right < 0)
        return out;
    out.empty = false;
    // left and top count within the picture, so the place is added to get canvas coordinates. With
    // x = 5 and visible columns 2 to 4, out.x is 7 and the width is 3.
    out.x = x + left;
    out.y = y + top;
    out.picture.width = right - left + 1;
    out.picture.height = bottom - top + 1;
    out.picture.rgba.resize(static_cast<size_t>(out.picture.width) * out.picture.height * 4);
    for (int row = 0; row < out.picture.height; ++row)
        std::memcpy(&out.picture.rgba[static_cast<size_t>(row) * out.picture.width * 4],
                    &picture.rgba[(static_cast<size_t>(top + row) * picture.width + left) * 4],
                    static_cast<size_t>(out.picture.width) * 4);
    return out;
}

bool IsPingPong(const AseTag& tag)
{
    return tag.direction == AseTag::kPingPong || tag.direction == AseTag::kPingPongReverse;
}

// The passes a finite ping-pong tag lays out: the editor counts each
// direction as one repeat (cut at 255, as loop flags are), and a tag over
// one frame has no direction to turn.
int PingPongPasses(const AseTag& tag)
{
    // 0 means the tag is not laid out pass by pass: it isn't a ping-pong, it has no repeat count,
    // or it covers one frame. A repeat of 300 gives 255 passes.
    return IsPingPong(tag) && tag.repeat > 0 && tag.to > tag.from ? std::min(tag.repeat, 255) : 0;
}

// Frames a tag's animation holds: PlayingOrder(tag).size().
uint64_t PlayingLength(const AseTag& tag)
{
    // Needs from <= to, since a negative difference would turn into a huge unsigned number. Run
    // calls this before anything is laid out, so it must stay in step with PlayingOrder.
    const uint64_t length = static_cast<uint64_t>(tag.to - tag.from) + 1;
    // Each pass after the first leaves out the frame it turns on. Four frames in three passes give
    // 4 + 2 * 3 = 10.
    if (const int passes = PingPongPasses(tag))
        return length + static_cast<uint64_t>(passes - 1) * (length - 1);
    // One endless cycle shows the inner frames twice and both ends once, so four frames give 6.
    // The length test keeps a one-frame tag at 1, where the formula would give 0.
    return IsPingPong(tag) && length > 2 ? 2 * length - 2 : length;
}

// Text as a JSON string, quoted.
std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, don't compare as negative and fall
    // into the control character branch. They are copied as they are.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // The escape takes six characters and the closing null, so 8 bytes are enough.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string SlicesJson(const AsepriteFile& file, const std::string& name)
{
    std::string out = "{\"name\": " + JsonString(name) + ", \"width\": " + std::to_string(file.width) +
                      ", \"height\": " + std::to_string(file.height) + ", \"slices\": [";
    for (size_t i = 0; i < file.slices.size(); ++i) {
        const AseSlice& slice = file.slices[i];
        // The comma goes before each entry except the first, which keeps the list valid JSON for
        // any number of slices.
        out += std::string(i == 0 ? "" : ",") + "\n  {\"name\": " + JsonString(slice.name) + ", \"keys\": [";
        for (size_t k = 0; k < slice.keys.size(); ++k) {
            const AseSliceKey& key = slice.keys[k];
            out += std::string(k == 0 ? "" : ", ") + "{\"frame\": " + std::to_string(key.frame) +
                   ", \"x\": " + std::to_string(key.x) + ", \"y\": " + std::to_string(key.y) +
                   ", \"w\": " + std::to_string(key.width) + ", \"h\": " + std::to_string(key.height);
            // The centre and the pivot are left out altogether when the slice's flag is not set,
            // so a reader can tell a missing pivot from one at 0, 0.
            if (slice.flags & AseSlice::kNineSlice)
                out += ", \"center\": {\"x\": " + std::to_string(key.centerX) +
                       ", \"y\": " + std::to_string(key.centerY) + ", \"w\": " + std::to_string(key.centerWidth) +
                       ", \"h\": " + std::to_string(key.centerHeight) + "}";
            if (slice.flags & AseSlice::kPivot)
                out += ", \"pivot\": {\"x\": " + std::to_string(key.pivotX) +
                       ", \"y\": " + std::to_string(key.pivotY) + "}";
            out += "}";
        }
        out += "]}";
    }
    return out + "\n]}\n";
}

// Serves one import: Run fills units_, the two lookup maps and result_ as it goes, then moves
// result_ out. The file is held by reference and must outlive the importer.
class Importer {
public:
    Importer(const AsepriteFile& file, std::string name) : file_(file), name_(std::move(name)) {}
    ImportedAseprite Run();

private:
    void CheckLayer(int layer) const;
    std::vector<int> Children(int group) const;
    void ComposeLayer(AseImage& canvas, int layer, int frame) const;
    Drawn DrawnBy(int layer, int frame) const;
    int ImageFor(Drawn& drawn);
    std::vector<unsigned char> Record(int image, int x, int y, int opacity, int frame) const;
    std::unique_ptr<PLAnimation> TagAnimation(const AseTag& tag);

    const AsepriteFile& file_;
    std::string name_;
    ImportedAseprite result_;
    // In file order, which becomes the order of the animation's layers.
    std::vector<int> units_;  // the file's layers (or composed groups) that become layers
    // Different pictures can have the same hash, hence a multimap, and ImageFor compares the
    // pixels themselves before sharing an image.
    std::multimap<size_t, int> byContent_;  // hash of a picture's pixels -> images with that hash
    std::map<std::tuple<int, int, int>, int> bySource_;  // (file image, x, y) -> image
};

// Refuses what the drawing here can't reproduce: DrawOver knows the normal blend alone, and layer
// order is fixed for the whole animation. One cel with a z-index in any frame is enough to refuse
// the layer.
void Importer::CheckLayer(int layer) const
{
    const AseLayer& l = file_.layers[static_cast<size_t>(layer)];
    if (l.blendMode != 0)
        throw AsepriteError("layer '" + l.name + "' uses the blend mode " +
                            AsepriteBlendModeName(l.blendMode) +
                            ": only Normal layers import (merge it down in the editor, or set it to Normal)");
    for (const AseCel& cel : file_.cels)
        if (cel.layer == layer && cel.zIndex != 0)
            throw AsepriteError("layer '" + l.name +
                                "' has a cel with a z-index: the animation's layers keep one order in every frame");
}

// Direct children only, in file order. ComposeLayer draws them in that order, so later layers
// cover earlier ones, and goes down into nested groups itself.
std::vector<int> Importer::Children(int group) const
{
    std::vector<int> children;
    for (size_t i = 0; i < file_.layers.size(); ++i)
        if (file_.layers[i].parent == group)
            children.push_back(static_cast<int>(i));
    return children;
}

// Looks at the layer's own flags and not at its parents. ComposeLayer needs no more, as it returns
// at a hidden group before reaching its children; Run asks VisibleInHierarchy as well.
bool Drawable(const AsepriteFile& file, int layer)
{
    const AseLayer& l = file.layers[static_cast<size_t>(layer)];
    return (l.flags & AseLayer::kVisible) != 0 && (l.flags & AseLayer::kReference) == 0;
}

// The editor's drawing of a layer (and of a group, composed on its own) onto a canvas.
void Importer::ComposeLayer(AseImage& canvas, int layer, int frame) const
{
    if (!Drawable(file_, layer))
        return;
    const AseLayer& l = file_.layers[static_cast<size_t>(layer)];
    if (l.type == AseLayer::kGroup) {
        // The children are merged on a canvas of their own, so the group's opacity applies once to
        // the result. Fading each child by itself would let lower children show through upper
        // ones. Each level of nesting holds one more canvas while it is drawn.
        AseImage group = Canvas(file_);
        for (int child : Children(layer))
            ComposeLayer(group, child, frame);
        DrawOver(canvas, group, 0, 0, l.opacity);
        return;
    }
    const AseCel* cel = file_.CelAt(layer, frame);
    if (cel != nullptr && cel->image >= 0)
        DrawOver(canvas, file_.images[static_cast<size_t>(cel->image)], cel->x, cel->y,
                 MulUnit8(cel->opacity, l.opacity));
}

// Unlike ComposeLayer, this leaves the unit's own opacity out of the pixels and hands it back in
// Drawn. Visibility isn't tested for the unit itself, because Run has already chosen it.
Drawn Importer::DrawnBy(int layer, int frame) const
{
    const AseLayer& l = file_.layers[static_cast<size_t>(layer)];
    if (l.type == AseLayer::kGroup) {
        AseImage group = Canvas(file_);
        for (int child : Children(layer))
            ComposeLayer(group, child, frame);
        // The group canvas starts at 0, 0, so the trimmed position is already a canvas position.
        Drawn drawn = Trim(group, 0, 0, file_.width, file_.height);
        drawn.opacity = l.opacity;
        return drawn;
    }
    const AseCel* cel = file_.CelAt(layer, frame);
    if (cel == nullptr || cel->image < 0)
        return Drawn();
    Drawn drawn =
        Trim(file_.images[static_cast<size_t>(cel->image)], cel->x, cel->y, file_.width, file_.height);
    drawn.opacity = MulUnit8(cel->opacity, l.opacity);
    drawn.sourceImage = cel->image;
    return drawn;
}

// The index of the drawn picture's image record, adding the image once:
// linked cels (one file image at one place) and equal pictures share it.
int Importer::ImageFor(Drawn& drawn)
{
    // Call this only with a picture that is not empty. A hit returns before the pixels are hashed,
    // which is the costly part for linked cels.
    if (drawn.sourceImage >= 0) {
        auto it = bySource_.find({drawn.sourceImage, drawn.x, drawn.y});
        if (it != bySource_.end())
            return it->second;
    }
    // The width is hashed too, because a 2 x 8 and a 4 x 4 picture can hold the same bytes. Equal
    // width and equal bytes below also mean equal height.
    const size_t hash = std::hash<std::string>()(
        std::string(drawn.picture.rgba.begin(), drawn.picture.rgba.end()) + std::to_string(drawn.picture.width));
    int index = -1;
    for (auto range = byContent_.equal_range(hash); range.first != range.second && index < 0; ++range.first) {
        const AseImage& known = result_.images[static_cast<size_t>(range.first->second)].picture;
        if (known.width == drawn.picture.width && known.rgba == drawn.picture.rgba)
            index = range.first->second;
    }
    if (index < 0) {
        index = static_cast<int>(result_.images.size());
        // Tested before anything is added, so the highest index given out is 32766.
        if (index >= 32767)
            throw AsepriteError("more than 32767 different images: an animation names at most 32767");
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "_%03d.pli", index);
        // The pixels move into result_.images, and drawn keeps just its position and opacity,
        // which Run still needs for the record. The name is added to the animation in the same
        // step, so an index means the same picture in both lists.
        result_.images.push_back({name_ + suffix, std::move(drawn.picture)});
        result_.animation->ImageNameAdd(result_.images.back().name.c_str(), -1);
        byContent_.emplace(hash, index);
    }
    // Also done when the content matched an older image, so the next linked cel is found without
    // hashing.
    if (drawn.sourceImage >= 0)
        bySource_[{drawn.sourceImage, drawn.x, drawn.y}] = index;
    return index;
}

std::vector<unsigned char> Importer::Record(int image, int x, int y, int opacity, int frame) const
{
    // The size comes from the animation, and the zero fill covers the fields not written below.
    std::vector<unsigned char> record(result_.animation->GetFrameStructureSize(), 0);
    int flags = 0;
    // With no image the flags stay 0, and the opacity is not recorded.
    if (image >= 0) {
        flags = PL_BLIT_ALPHA;
        // The opacity sits in the flags from bit 8 up: 128 adds 0x8000. Full opacity needs neither
        // the flag nor the value.
        if (opacity < 255)
            flags |= PL_BLIT_OPACITY | (opacity << 8);
    }
    Write16(&record[0], static_cast<uint32_t>(image));
    Write16(&record[2], static_cast<uint32_t>(x));
    Write16(&record[4], static_cast<uint32_t>(y));
    Write32(&record[6], static_cast<uint32_t>(flags));
    Write16(&record[kFrameDurationOffset],
                     static_cast<uint32_t>(file_.durations[static_cast<size_t>(frame)]));
    // The frame's number in the file, not its place in the playing order; a tag's animation is
    // built from these same records.
    Write16(&record[kFrameSourceOffset], static_cast<uint32_t>(frame));
    return record;
}

// Finds the rate whose even frames come closest to the total time, given durations in
// milliseconds. Three frames of 100 give (3000 + 150) / 300 = 10; adding half the total rounds to
// nearest.
int ChooseFps(const std::vector<int>& durations)
{
    uint64_t total = 0;
    for (int d : durations)
        total += static_cast<uint64_t>(d);
    // The divisor is at least 1, so durations that are all zero don't divide by zero. The result
    // is held to 1 to 255 because callers narrow it to 8 bits.
    const uint64_t fps = (durations.size() * 1000 + total / 2) / std::max<uint64_t>(total, 1);
    return static_cast<int>(std::min<uint64_t>(std::max<uint64_t>(fps, 1), 255));
}

std::vector<int> PlayingOrder(const AseTag& tag)
{
    std::vector<int> order;
    const bool backwards = tag.direction == AseTag::kReverse || tag.direction == AseTag::kPingPongReverse;
    const int first = backwards ? tag.to : tag.from, last = backwards ? tag.from : tag.to;
    const int step = backwards ? -1 : 1;
    // Stops on equality because the step may be 1 or -1, so from must not be greater than to.
    // Frames 2 to 5 give 2 3 4 5, or 5 4 3 2 when backwards.
    for (int f = first;; f += step) {
        order.push_back(f);
        if (f == last)
            break;
    }
    if (const int passes = PingPongPasses(tag)) {
        // Every pass after the first turns at the end the last one reached
        // and does not show that frame again.
        for (int pass = 1; pass < passes; ++pass) {
            // Odd passes run from last back to first, even ones the other way. Frames 0 to 3 with
            // three passes give 0 1 2 3, then 2 1 0, then 1 2 3. PingPongPasses is 0 for a single
            // frame, so from + turn is always inside the tag.
            const int turn = pass % 2 == 1 ? -step : step;
            const int from = pass % 2 == 1 ? last : first, to = pass % 2 == 1 ? first : last;
            for (int f = from + turn;; f += turn) {
                order.push_back(f);
                if (f == to)
                    break;
            }
        }
    } else if (IsPingPong(tag) && first != last) {
        // An endless cycle leaves out both ends on the way back, since first comes round again
        // when the animation loops. Frames 0 to 3 give 0 1 2 3 2 1; two frames add nothing.
        for (int f = last - step; f != first; f -= step)
            order.push_back(f);
    }
    return order;
}

// Works byte by byte, so a character of several UTF-8 bytes can become several underscores. With
// the base "hero", the tag "run left" gives hero_run_left.anm.
std::string TagFileName(const std::string& base, const std::string& tag)
{
    std::string clean;
    for (unsigned char c : tag)
        clean += std::isalnum(c) || c == '-' || c == '_' ? static_cast<char>(c) : '_';
    return base + "_" + clean + ".anm";
}

// Builds from the finished main animation, so it must run after Run has added every layer, frame
// and image.
std::unique_ptr<PLAnimation> Importer::TagAnimation(const AseTag& tag)
{
    PLAnimation& all = *result_.animation;
    std::unique_ptr<PLAnimation> animation(new PLAnimation);
    animation->SetName((name_ + "_" + tag.name).substr(0, 127).c_str());
    animation->SetSize(static_cast<uint16_t>(file_.width), static_cast<uint16_t>(file_.height));
    // All names are copied in the same order, even those the tag doesn't show, so the image
    // numbers inside the records keep their meaning.
    for (int i = 0; i < all.GetNumberOfImages(); ++i)
        animation->ImageNameAdd(all.ImageNameGet_s(i)->name, -1);
    const std::vector<int> order = PlayingOrder(tag);
    std::vector<int> durations;
    animation->SetNumberOfFrames(static_cast<int>(order.size()));
    for (int layer = 0; layer < all.GetNumberOfLayers(); ++layer) {
        animation->LayerAdd(all.LayerGet(layer)->id, -1);
        for (size_t i = 0; i < order.size(); ++i)
            animation->FrameAdd(layer, all.FrameGet(layer, order[i]), static_cast<int>(i));
    }
    // Durations follow the playing order, so a frame shown twice counts twice in the rate.
    for (int f : order)
        durations.push_back(file_.durations[static_cast<size_t>(f)]);
    animation->SetFPS(static_cast<uint8_t>(ChooseFps(durations)));
    // A finite ping-pong tag holds every pass and plays once: its passes
    // there and back end on either side, which no count of one cycle says.
    const int repeat = PingPongPasses(tag) > 0 ? 1 : std::min(tag.repeat, 255);
    // A ping-pong tag over one frame has no passes, so its own repeat count is written here. The
    // cut at 255 makes the value fit the 8-bit cast.
    animation->SetLoopFlags(static_cast<uint8_t>(repeat));
    return animation;
}

ImportedAseprite Importer::Run()
{
    // The order below matters: units are chosen, layers checked and records counted before the
    // animation is built, so a refused file costs little memory.
    const bool composeGroups = (file_.flags & AsepriteFile::kComposeGroups) != 0;
    for (size_t i = 0; i < file_.layers.size(); ++i) {
        const int layer = static_cast<int>(i);
        const AseLayer& l = file_.layers[i];
        if (!file_.VisibleInHierarchy(layer) || !Drawable(file_, layer))
            continue;
        // Inside a composed group, the group is the unit.
        bool insideComposed = false;
        // When groups are composed, any layer with a parent is already part of that parent's
        // picture, so only top-level layers and groups become units.
        for (int p = l.parent; p >= 0 && composeGroups; p = file_.layers[static_cast<size_t>(p)].parent)
            insideComposed = true;
        if (insideComposed)
            continue;
        // Without composing, a group has no pixels of its own, and its visible children are units
        // themselves.
        if (l.type == AseLayer::kGroup && !composeGroups)
            continue;
        units_.push_back(layer);
    }
    // Goes over every visible layer and not just the units, because the layers inside a composed
    // group are drawn too.
    for (size_t i = 0; i < file_.layers.size(); ++i)
        if (file_.VisibleInHierarchy(static_cast<int>(i)) && Drawable(file_, static_cast<int>(i)))
            CheckLayer(static_cast<int>(i));
    if (units_.empty())
        throw AsepriteError("nothing to import: the file has no visible layer");
    if (units_.size() > 255)
        throw AsepriteError("more than 255 visible layers: an animation holds at most 255");
    // Tags repeat frames: a small file could otherwise ask for more records than any sprite has.
    uint64_t records = static_cast<uint64_t>(file_.FrameCount());
    for (const AseTag& tag : file_.tags) {
        const uint64_t frames = PlayingLength(tag);
        if (frames > PL_ANIMATION_MAX_COUNT)
            throw AsepriteError("tag '" + tag.name + "' plays " + std::to_string(frames) +
                                " frames; an animation holds at most " + std::to_string(PL_ANIMATION_MAX_COUNT));
        records += frames;
    }
    // Every layer holds a record for each frame. Ten frames plus a tag playing 10, on two layers,
    // make 40 records.
    records *= units_.size();
    if (records > kMostRecords)
        throw AsepriteError("the animation and its tags would hold " + std::to_string(records) +
                            " frame records; at most " + std::to_string(kMostRecords) + " are made");

    result_.animation.reset(new PLAnimation);
    PLAnimation& animation = *result_.animation;
    animation.SetName(name_.substr(0, 127).c_str());
    animation.SetSize(static_cast<uint16_t>(file_.width), static_cast<uint16_t>(file_.height));
    animation.SetFPS(static_cast<uint8_t>(ChooseFps(file_.durations)));
    const int frames = file_.FrameCount();
    animation.SetNumberOfFrames(frames);
    for (int unit : units_) {
        // The file's layer index serves as the layer's id, and TagAnimation carries it over.
        const int layer = animation.LayerAdd(static_cast<uint32_t>(unit), -1);
        for (int f = 0; f < frames; ++f) {
            Drawn drawn = DrawnBy(unit, f);
            // An empty frame still gets a record, with image -1, so frame numbers line up across
            // all layers.
            const int image = drawn.empty ? -1 : ImageFor(drawn);
            std::vector<unsigned char> record = Record(image, drawn.x, drawn.y, drawn.opacity, f);
            animation.FrameAdd(layer, reinterpret_cast<PLAnimationFrame*>(record.data()), f);
        }
    }
    if (result_.images.empty())
        throw AsepriteError("nothing to import: no visible layer has a pixel on the canvas");
    if (!file_.slices.empty()) {
        result_.slicesFile = name_ + "_slices.json";
        result_.slices = SlicesJson(file_, name_);
    }
    // tags and tagFiles grow together, so the same index in both belongs to one tag.
    for (const AseTag& tag : file_.tags) {
        result_.tags.push_back(TagAnimation(tag));
        result_.tagFiles.push_back(TagFileName(name_, tag.name));
    }
    // result_ is a member, so a plain return would not move it.
    return std::move(result_);
}

}  // namespace

ImportedAseprite ImportAseprite(const AsepriteFile& file, const std::string& name)
{
    return Importer(file, name).Run();
}

void PictureToImage(const AseImage& picture, PLImage& image)
{
    // Failure shows as a missing pixel buffer, hence the test that follows.
    image.Create(PL_IMAGE_UNCOMPRESSED, picture.width, picture.height, 32, -1, nullptr);
    if (image.GetPixelBuffer() == nullptr)
        throw AsepriteError("out of memory");
    for (int y = 0; y < picture.height; ++y) {
        // The address is asked for anew on each row, so nothing here depends on how the image
        // spaces or orders its rows.
        unsigned char* row = image.GetPixelAddress(0, y);
        const uint8_t* in = &picture.rgba[static_cast<size_t>(y) * picture.width * 4];
        for (int x = 0; x < picture.width; ++x, in += 4, row += 4) {
            // Red and blue change places, as the image takes blue first: 10 20 30 255 becomes 30
            // 20 10 255. Alpha is copied and the colours are not multiplied by it.
            row[0] = in[2];
            row[1] = in[1];
            row[2] = in[0];
            row[3] = in[3];
        }
    }
}

}  // namespace pallas
