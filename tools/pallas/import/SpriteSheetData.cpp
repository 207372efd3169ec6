// Sprite sheets and their JSON data as one-layer Aseprite files.
#include "import/SpriteSheetData.h"

#include <cmath>
#include <cstring>

namespace pallas {

namespace {

const uint64_t kMostCanvasPixels = uint64_t(1) << 25;

[[noreturn]] void Refuse(const std::string& where, const std::string& why)
{
    throw AsepriteError(where + ": " + why);
}

// A whole number from 0 to `most`: a JSON number, or digits in a string.
int WholeNumber(const JsonValue* value, const std::string& where, const char* name, int most,
                int fallback = -1)
{
    if (value == nullptr) {
        if (fallback >= 0)
            return fallback;
        Refuse(where, std::string("\"") + name + "\" is missing");
    }
    double number = value->number;
    if (value->kind == JsonValue::kString) {
        char* end = nullptr;
        number = std::strtod(value->text.c_str(), &end);
        if (value->text.empty() || *end != '\0')
            Refuse(where, std::string("\"") + name + "\" is not a number");
    } else if (value->kind != JsonValue::kNumber) {
        Refuse(where, std::string("\"") + name + "\" is not a number");
    }
    if (!(number >= 0 && number <= most) || std::floor(number) != number)
        Refuse(where,
               std::string("\"") + name + "\" is not a whole number from 0 to " + std::to_string(most));
    return static_cast<int>(number);
}

struct Rect {
    int x, y, w, h;
};

Rect RectOf(const JsonValue& frame, const char* name, const std::string& where, bool withPlace)
{
    const JsonValue* r = frame.Find(name);
    if (r == nullptr || r->kind != JsonValue::kObject)
        Refuse(where, std::string("\"") + name + "\" is missing");
    const std::string inside = where + ", " + name;
    Rect rect{0, 0, 0, 0};
    if (withPlace) {
        rect.x = WholeNumber(r->Find("x"), inside, "x", 65535);
        rect.y = WholeNumber(r->Find("y"), inside, "y", 65535);
    }
    rect.w = WholeNumber(r->Find("w"), inside, "w", 65535);
    rect.h = WholeNumber(r->Find("h"), inside, "h", 65535);
    return rect;
}

int Direction(const JsonValue* value, const std::string& where)
{
    if (value == nullptr)
        return AseTag::kForward;
    const char* names[] = {"forward", "reverse", "pingpong", "pingpong_reverse"};
    for (int i = 0; i < 4; ++i)
        if (value->kind == JsonValue::kString && value->text == names[i])
            return i;
    Refuse(where, "\"direction\" is none of forward, reverse, pingpong, pingpong_reverse");
}

void ReadTags(const JsonValue& data, AsepriteFile& file)
{
    const JsonValue* meta = data.Find("meta");
    const JsonValue* tags = meta != nullptr ? meta->Find("frameTags") : nullptr;
    if (tags == nullptr)
        return;
    for (size_t i = 0; i < tags->items.size(); ++i) {
        const JsonValue& t = tags->items[i];
        const std::string where = "tag " + std::to_string(i);
        AseTag tag;
        const JsonValue* name = t.Find("name");
        tag.name = name != nullptr && name->kind == JsonValue::kString ? name->text : where;
        tag.from = WholeNumber(t.Find("from"), where, "from", 65535);
        tag.to = WholeNumber(t.Find("to"), where, "to", 65535);
        tag.direction = Direction(t.Find("direction"), where);
        tag.repeat = WholeNumber(t.Find("repeat"), where, "repeat", 65535, 0);
        if (tag.from > tag.to || tag.to >= file.FrameCount())
            Refuse(where, "runs outside the frames");
        file.tags.push_back(tag);
    }
}

}  // namespace

std::string SheetImageName(const JsonValue& data)
{
    const JsonValue* meta = data.Find("meta");
    const JsonValue* image = meta != nullptr ? meta->Find("image") : nullptr;
    return image != nullptr && image->kind == JsonValue::kString ? image->text : std::string();
}

AsepriteFile ReadSpriteSheet(const JsonValue& data, const Rgba& sheet)
{
    const JsonValue* frames = data.Find("frames");
    if (frames == nullptr || (frames->kind != JsonValue::kArray && frames->kind != JsonValue::kObject))
        throw AsepriteError("the data has no \"frames\" array or object");
    std::vector<const JsonValue*> list;
    for (const JsonValue& item : frames->items)
        list.push_back(&item);
    for (const auto& member : frames->members)
        list.push_back(&member.second);
    if (list.empty() || list.size() > 65535)
        throw AsepriteError("the data lists " + std::to_string(list.size()) +
                            " frames (1 to 65535 can be read)");

    AsepriteFile file;
    AseLayer layer;
    layer.name = "sheet";
    layer.flags = AseLayer::kVisible;
    file.layers.push_back(layer);
    for (size_t i = 0; i < list.size(); ++i) {
        const JsonValue& f = *list[i];
        const std::string where = "frame " + std::to_string(i);
        if (f.kind != JsonValue::kObject)
            Refuse(where, "is not an object");
        const JsonValue* rotated = f.Find("rotated");
        if (rotated != nullptr && rotated->boolean)
            Refuse(where, "is rotated in the sheet; export without rotation");
        const Rect cut = RectOf(f, "frame", where, true);
        const Rect source = RectOf(f, "sourceSize", where, false);
        const Rect place = f.Find("spriteSourceSize") != nullptr ? RectOf(f, "spriteSourceSize", where, true)
                                                                 : Rect{0, 0, cut.w, cut.h};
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
        if (cut.x + cut.w > sheet.width || cut.y + cut.h > sheet.height)
            Refuse(where, "its rectangle lies outside the " + std::to_string(sheet.width) + " x " +
                              std::to_string(sheet.height) + " sheet");
        if (place.w != cut.w || place.h != cut.h || place.x + place.w > file.width ||
            place.y + place.h > file.height)
            Refuse(where, "its spriteSourceSize does not fit its rectangle and the canvas");
        file.durations.push_back(WholeNumber(f.Find("duration"), where, "duration", 65535, 100));
        if (file.durations.back() == 0)
            file.durations.back() = 100;
        if (cut.w == 0 || cut.h == 0)
            continue;
        AseImage image;
        image.width = cut.w;
        image.height = cut.h;
        image.rgba.resize(static_cast<size_t>(cut.w) * cut.h * 4);
        for (int row = 0; row < cut.h; ++row)
            std::memcpy(&image.rgba[static_cast<size_t>(row) * cut.w * 4], sheet.At(cut.x, cut.y + row),
                        static_cast<size_t>(cut.w) * 4);
        AseCel cel;
        cel.frame = static_cast<int>(i);
        cel.x = place.x;
        cel.y = place.y;
        cel.image = static_cast<int>(file.images.size());
        file.images.push_back(std::move(image));
        file.cels.push_back(cel);
    }
    ReadTags(data, file);
    return file;
}

}  // namespace pallas
