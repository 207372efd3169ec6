// Sprite sheets and their JSON data as one-layer Aseprite files.
#include "import/SpriteSheetData.h"

#include <cmath>
#include <cstring>

namespace pallas {

namespace {

// Builds a one-layer AsepriteFile from a sheet's pixels and its parsed JSON. ReadSpriteSheet lists
// the frames, checks each one's rectangles against the sheet and the canvas, copies its pixels
// into an image of its own and places that with a cel; ReadTags then adds the tags, which are
// checked against the finished frames. The small readers above them turn JSON members into checked
// values, and what they cannot accept ends in Refuse, which throws with the frame or tag it
// concerns.
const uint64_t kMostCanvasPixels = uint64_t(1) << 25;

[[noreturn]] void Refuse(const std::string& where, const std::string& why)
{
    throw AsepriteError(where + ": " + why);
}

// A whole number from 0 to `most`: a JSON number, or digits in a string.
int WholeNumber(const Json* value, const std::string& where, const char* name, int most, int fallback = -1)
{
    // A negative fallback marks the member as required. The fallback stands in only for a missing
    // member; one of the wrong type is refused either way.
    if (value == nullptr) {
        if (fallback >= 0)
            return fallback;
        Refuse(where, std::string("\"") + name + "\" is missing");
    }
    double number = 0;
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        char* end = nullptr;
        number = std::strtod(text.c_str(), &end);
        // For an empty string strtod stops at the terminator at once, so the test of *end alone
        // would take "" as 0.
        if (text.empty() || *end != '\0')
            Refuse(where, std::string("\"") + name + "\" is not a number");
    } else if (value->is_number()) {
        number = value->get<double>();
    } else {
        Refuse(where, std::string("\"") + name + "\" is not a number");
    }
    // Written as a negation so that NaN, which a string such as "nan" can give, fails too. 12.0
    // passes and 12.5 does not; what passes converts to int exactly.
    if (!(number >= 0 && number <= most) || std::floor(number) != number)
        Refuse(where,
               std::string("\"") + name + "\" is not a whole number from 0 to " + std::to_string(most));
    return static_cast<int>(number);
}

struct Rect {
    int x, y, w, h;
};

// Without `withPlace` x and y stay 0 and are not asked for, as "sourceSize" has only a width and a
// height.
Rect RectOf(const Json& frame, const char* name, const std::string& where, bool withPlace)
{
    const Json* r = JsonMember(frame, name);
    if (r == nullptr || !r->is_object())
        Refuse(where, std::string("\"") + name + "\" is missing");
    const std::string inside = where + ", " + name;
    Rect rect{0, 0, 0, 0};
    if (withPlace) {
        // The limit of 65535 on each value keeps later sums such as x + w at 131070 or less, well
        // within an int.
        rect.x = WholeNumber(JsonMember(*r, "x"), inside, "x", 65535);
        rect.y = WholeNumber(JsonMember(*r, "y"), inside, "y", 65535);
    }
    rect.w = WholeNumber(JsonMember(*r, "w"), inside, "w", 65535);
    rect.h = WholeNumber(JsonMember(*r, "h"), inside, "h", 65535);
    return rect;
}

// The position in the table is the value returned, so "pingpong" gives 2 and the order of the
// names must not change.
int Direction(const Json* value, const std::string& where)
{
    if (value == nullptr)
        return AseTag::kForward;
    const char* names[] = {"forward", "reverse", "pingpong", "pingpong_reverse"};
    for (int i = 0; i < 4; ++i)
        if (value->is_string() && value->get_ref<const std::string&>() == names[i])
            return i;
    Refuse(where, "\"direction\" is none of forward, reverse, pingpong, pingpong_reverse");
}

// The string of a member, or `fallback` when it is missing or no string.
std::string TextOf(const Json* value, const std::string& fallback)
{
    return value != nullptr && value->is_string() ? value->get<std::string>() : fallback;
}

void ReadTags(const Json& data, AsepriteFile& file)
{
    const Json* meta = JsonMember(data, "meta");
    const Json* tags = meta != nullptr ? JsonMember(*meta, "frameTags") : nullptr;
    if (tags == nullptr || !tags->is_array())
        return;
    for (size_t i = 0; i < tags->size(); ++i) {
        const Json& t = (*tags)[i];
        const std::string where = "tag " + std::to_string(i);
        AseTag tag;
        // A tag without a name is called by its place in the list, such as "tag 2".
        tag.name = TextOf(JsonMember(t, "name"), where);
        tag.from = WholeNumber(JsonMember(t, "from"), where, "from", 65535);
        tag.to = WholeNumber(JsonMember(t, "to"), where, "to", 65535);
        tag.direction = Direction(JsonMember(t, "direction"), where);
        tag.repeat = WholeNumber(JsonMember(t, "repeat"), where, "repeat", 65535, 0);
        // Both ends are counted from 0 and belong to the tag: with four frames, 0 to 3 is accepted
        // and 0 to 4 refused.
        if (tag.from > tag.to || tag.to >= file.FrameCount())
            Refuse(where, "runs outside the frames");
        file.tags.push_back(tag);
    }
}

}  // namespace

std::string SheetImageName(const Json& data)
{
    const Json* meta = JsonMember(data, "meta");
    return TextOf(meta != nullptr ? JsonMember(*meta, "image") : nullptr, "");
}

AsepriteFile ReadSpriteSheet(const Json& data, const Rgba& sheet)
{
    const Json* frames = JsonMember(data, "frames");
    if (frames == nullptr || (!frames->is_array() && !frames->is_object()))
        throw AsepriteError("the data has no \"frames\" array or object");
    // Both forms of "frames" become one list, so the loop below need not tell them apart. The
    // pointers lead into `data` and are used only during this call.
    std::vector<const Json*> list;
    for (const Json& item : *frames)  // an array's items or an object's members' values, in order
        list.push_back(&item);
    if (list.empty() || list.size() > 65535)
        throw AsepriteError("the data lists " + std::to_string(list.size()) +
                            " frames (1 to 65535 can be read)");

    AsepriteFile file;
    AseLayer layer;
    layer.name = "sheet";
    layer.flags = AseLayer::kVisible;
    file.layers.push_back(layer);
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& f = *list[i];
        const std::string where = "frame " + std::to_string(i);
        if (!f.is_object())
            Refuse(where, "is not an object");
        const Json* rotated = JsonMember(f, "rotated");
        if (rotated != nullptr && rotated->is_boolean() && rotated->get<bool>())
            Refuse(where, "is rotated in the sheet; export without rotation");
        const Rect cut = RectOf(f, "frame", where, true);
        const Rect source = RectOf(f, "sourceSize", where, false);
        // Without a "spriteSourceSize" the piece goes to the canvas's top left corner at its own
        // size.
        const Rect place = JsonMember(f, "spriteSourceSize") != nullptr
                               ? RectOf(f, "spriteSourceSize", where, true)
                               : Rect{0, 0, cut.w, cut.h};
        // The first frame sets the canvas for the whole file. The product is taken in 64 bits
        // because 65535 x 65535 does not fit an int; 8192 x 4096 is exactly the limit and passes.
        if (i == 0) {
            file.width = source.w;
            file.height = source.h;
            if (file.width == 0 || file.height == 0 ||
                static_cast<uint64_t>(file.width) * file.height > kMostCanvasPixels)
                Refuse(where, "a canvas of " + std::to_string(source.w) + " x " + std::to_string(source.h) +
                                  " is empty or too large");
        } else if (source.w != file.width || source.h != file.height) {
            Refuse(where, "its sourceSize differs from the first frame's");
        }
        // The row copy below relies on this check to stay inside the sheet.
        if (cut.x + cut.w > sheet.width || cut.y + cut.h > sheet.height)
            Refuse(where, "its rectangle lies outside the " + std::to_string(sheet.width) + " x " +
                              std::to_string(sheet.height) + " sheet");
        // Pixels are copied one to one, never scaled, so both sizes must agree. On a 32-wide
        // canvas a 20-wide piece may start at x 12 but not at 13.
        if (place.w != cut.w || place.h != cut.h || place.x + place.w > file.width ||
            place.y + place.h > file.height)
            Refuse(where, "its spriteSourceSize does not fit its rectangle and the canvas");
        // Stored before the test for an empty piece, so that each frame has its duration whether
        // or not it has an image.
        file.durations.push_back(WholeNumber(JsonMember(f, "duration"), where, "duration", 65535, 100));
        if (file.durations.back() == 0)
            file.durations.back() = 100;
        // A frame with nothing in it gets no image and no cel, but keeps its number and its time.
        if (cut.w == 0 || cut.h == 0)
            continue;
        AseImage image;
        image.width = cut.w;
        image.height = cut.h;
        image.rgba.resize(static_cast<size_t>(cut.w) * cut.h * 4);
        // Rows are copied singly because the sheet may be wider than the piece: a 16-wide piece
        // takes 64 bytes from each sheet row.
        for (int row = 0; row < cut.h; ++row)
            std::memcpy(&image.rgba[static_cast<size_t>(row) * cut.w * 4], sheet.At(cut.x, cut.y + row),
                        static_cast<size_t>(cut.w) * 4);
        AseCel cel;
        cel.frame = static_cast<int>(i);
        cel.x = place.x;
        cel.y = place.y;
        // The size before the push is the index the image is about to get. Empty frames add no
        // image, so this can be lower than the frame number.
        cel.image = static_cast<int>(file.images.size());
        file.images.push_back(std::move(image));
        file.cels.push_back(cel);
    }
    // Has to follow the loop, since each tag's range is compared with the file's frame count.
    ReadTags(data, file);
    return file;
}

}  // namespace pallas
