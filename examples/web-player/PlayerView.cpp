#include "PlayerView.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "sprites/PLSpriteImage.h"

namespace {

const int kChecker = 8;  // checkerboard squares, in image pixels
const int kMaxSide = 4096;                // the largest picture drawn, in image pixels a side
const int64_t kMaxPixels = int64_t(1) << 24;  // and in pixels once scaled (64 MiB of RGBA)
const uint32_t kLight = 0xC8C8C8, kDark = 0x989898;
const unsigned char kTrim[3] = {0x00, 0xC8, 0xFF};  // the trim rectangle's colour

bool EndsWith(const std::string& name, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (name.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != suffix[i])
            return false;
    return true;
}

nlohmann::ordered_json JsonName(const char* name)
{
    return nlohmann::ordered_json(std::string(name));
}

// The text the page parses. Entry names are bytes, not always UTF-8: a byte
// that is no part of UTF-8 shows as U+FFFD rather than failing the whole list.
std::string JsonText(const nlohmann::ordered_json& value)
{
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Why the library refused an archive, worked out from its header: the
// library itself only says no.
std::string WhyNotADrive(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() < sizeof(dd_Header))
        return "it is shorter than a drive's 12-byte header";
    dd_Header header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.signature, "DDRV", 4) != 0)
        return "it does not start with the signature DDRV";
    const uint64_t end = uint64_t(header.dirOffset) + uint64_t(header.numEntries) * sizeof(dd_FileEntry);
    if (header.dirOffset < sizeof(dd_Header) || end > bytes.size())
        return "its directory (" + std::to_string(header.numEntries) + " entries at byte " +
               std::to_string(header.dirOffset) + ") runs past the end of the file (" +
               std::to_string(bytes.size()) + " bytes)";
    return "its directory is damaged";
}

void PixelToRgb(const unsigned char* p, int depth, unsigned char* out)
{
    switch (depth) {
    case 8:
        out[0] = out[1] = out[2] = p[0];  // an index, shown as grey
        break;
    case 15:
    case 16:  // the fields widened as the pallas tool widens them in its PNGs
        PLPixel16ToRgb(p[0] | (p[1] << 8), depth, out);
        break;
    default:  // 24 and 32 bits: blue first
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
    }
}

// The reason in the asset manager's "NAME: why", without the name.
std::string WhyNot(const std::string& error, const std::string& name)
{
    return error.compare(0, name.size() + 2, name + ": ") == 0 ? error.substr(name.size() + 2) : error;
}

}  // namespace

PlayerView::PlayerView() = default;

PlayerView::~PlayerView()
{
    Clear();
}

bool PlayerView::Fail(std::string text)
{
    error_ = std::move(text);
    return false;
}

void PlayerView::Clear()
{
    font_.reset();
    player_.Play(nullptr);
    animation_.reset();
    image_.reset();
    missing_.clear();
    entry_.clear();
}

bool PlayerView::OpenDrive(std::vector<unsigned char> bytes)
{
    Clear();
    assets_.reset();
    drive_.reset();
    stream_.reset();
    bytes_ = std::move(bytes);
    if (bytes_.size() > 0x7FFFFFFFu)
        return Fail("The file is not a data drive, or a damaged one: it is larger than 2 GiB.");
    stream_.reset(new CMemFile(static_cast<const void*>(bytes_.data()), static_cast<uint32_t>(bytes_.size())));
    drive_.reset(new PLDataDrive);
    if (!drive_->Open(stream_.get(), CFile::modeRead)) {
        drive_.reset();
        return Fail("The file is not a data drive, or a damaged one: " + WhyNotADrive(bytes_) + ".");
    }
    assets_.reset(new PLAssetManager(drive_.get(), PL_RUNTIME_CLASS(PLSpriteImage)));
    error_.clear();
    return true;
}

int PlayerView::Advance(uint32_t milliseconds)
{
    player_.Advance(milliseconds);
    return player_.GetFrame();
}

void PlayerView::Seek(int frame)
{
    const int frames = FrameCount();
    player_.SetFrame(frames > 0 ? ((frame % frames) + frames) % frames : 0);
}

std::string PlayerView::ListJson()
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; drive_ && i < drive_->GetNumberOfEntries(); ++i) {
        const dd_FileEntry* e = drive_->GetEntry(i);
        // The creation time in seconds since 1970 (the page shows it in local
        // time, as `pallas drive list --long` does), -1 before 1970.
        const uint64_t ticks = (uint64_t(e->fileTime.highDateTime) << 32) | e->fileTime.lowDateTime;
        const uint64_t kUnixEpoch = 116444736000000000ull;  // 1970-01-01 in 100 ns ticks since 1601
        const long long seconds = ticks < kUnixEpoch ? -1 : static_cast<long long>((ticks - kUnixEpoch) / 10000000ull);
        list.push_back({{"name", JsonName(e->name)},
                        {"size", e->size},
                        {"offset", e->offset},
                        {"time", seconds},
                        {"erased", e->erased != 0}});
    }
    return JsonText(list);
}

bool PlayerView::Select(const char* name)
{
    Clear();
    if (!drive_)
        return Fail("No drive is open.");
    const dd_FileEntry* entry = drive_->FindFilename(name);
    if (entry == nullptr || entry->erased)
        return Fail(std::string("The drive has no entry ") + name + ".");
    const std::string text = name;
    if (EndsWith(text, ".pli") || EndsWith(text, ".bmp")) {
        image_.reset(assets_->LoadImage(name));
        if (!image_)
            return Fail(text + " is a damaged image: " + WhyNot(assets_->GetLastError(), text) + ".");
        depth_ = image_->GetHeader()->depth;
    } else if (EndsWith(text, ".anm")) {
        // The animation and its images by name from the same drive, as a
        // game loads them; images that cannot be loaded are listed.
        assets_->SetMissingImagesAllowed(true);
        animation_.reset(assets_->LoadAnimation(name, &images_));
        if (!animation_)
            return Fail(text + " is a damaged animation: the library refused it.");
        for (int i = 0; i < assets_->GetMissingImageCount(); ++i)
            missing_.push_back(assets_->GetMissingImage(i));
        player_.Play(animation_.get());
        // Drawn at the depth of its first image that loads.
        depth_ = 16;
        for (int i = 0; i < animation_->GetNumberOfImages(); ++i)
            if (PLImage* image = animation_->ImageNameGet(i)) {
                depth_ = image->GetHeader()->depth;
                break;
            }
    } else if (EndsWith(text, ".glm")) {
        if (!SelectFont(text))
            return false;
    } else {
        return Fail(text + " is neither an image (.pli, .bmp), an animation (.anm) nor a glyph map (.glm).");
    }
    entry_ = text;
    error_.clear();
    return true;
}

namespace {

// Hands a font the animation the view has loaded.
class GivenAnimation : public PLManager {
public:
    explicit GivenAnimation(PLAnimation* animation) : animation_(animation) {}
    ~GivenAnimation() override { delete animation_; }
    using PLManager::LoadAnimation;
    PLAnimation* LoadAnimation(const char*, PLImageManager*) override
    {
        PLAnimation* given = animation_;
        animation_ = nullptr;
        return given;
    }

private:
    PLAnimation* animation_;
};

const char* const kSampleText =
    "Hello, world! \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! "
    "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC \xCF\x83\xCE\xBF\xCF\x85, \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5!\n"
    "AV To Ty 0123456789";
const int kSampleWidth = 240;

}  // namespace

// A glyph map and the animation of the same name beside it: the animation
// is loaded as any other (its images bound from the drive), then handed to
// a Unicode font with the map.
bool PlayerView::SelectFont(const std::string& name)
{
    const std::string animationName = name.substr(0, name.size() - 4) + ".anm";
    if (!Select(animationName.c_str()))
        return Fail(name + ": its font's animation " + animationName + " cannot be shown: " + error_);
    PLDataFile file;
    font_.reset(new PLUnicodeFont);
    if (!drive_->FileOpen(name.c_str(), &file) || font_->LoadGlyphMap(file) != 1) {
        Clear();
        return Fail(name + " is a damaged glyph map: the library refused it.");
    }
    player_.Play(nullptr);  // the font takes the animation
    GivenAnimation manager(animation_.release());
    font_->Load("font");
    depth_ = font_->GetGlyphMap().IsSmooth() ? 32 : depth_;
    return true;
}

void PlayerView::RenderFont(int scale)
{
    PLTextLayout layout(*font_);
    layout.SetWidth(kSampleWidth);
    layout.SetAlign(PL_ALIGN_CENTRE);
    const CRect box = layout.Measure(kSampleText);
    const int w = std::clamp(kSampleWidth + 8, 1, kMaxSide);
    const int h = std::clamp(box.Height() + 8, 1, kMaxSide);
    while (scale > 1 && int64_t(w) * h * scale * scale > kMaxPixels)
        --scale;
    PLImage screen;
    screen.Create(PL_IMAGE_UNCOMPRESSED, w, h, depth_, -1, nullptr);
    DrawCheckerboard(screen);
    CRect clip(0, 0, w, h);
    layout.Draw(&screen, kSampleText, 4, 4, clip);
    ToRgba(screen, scale);
}

int PlayerView::FrameCount() const
{
    if (font_)
        return 1;
    if (animation_)
        return std::max(animation_->GetNumberOfFrames(), 0);
    return image_ ? 1 : 0;
}

std::string PlayerView::InfoJson() const
{
    char text[512];
    if (font_) {
        const PLGlyphMap& map = font_->GetGlyphMap();
        std::snprintf(text, sizeof text,
                      "{\"kind\":\"font\",\"glyphs\":%zu,\"kerning\":%zu,\"lineHeight\":%d,\"ascent\":%d,"
                      "\"smooth\":%s}",
                      map.GetGlyphCount(), map.GetKerningCount(), map.GetLineHeight(), map.GetAscent(),
                      map.IsSmooth() ? "true" : "false");
        return text;
    }
    if (image_) {
        const PLImageHeader& h = *image_->GetHeader();
        return JsonText({{"kind", "image"},
                         {"width", h.width},
                         {"height", h.height},
                         {"depth", h.depth},
                         {"flags", h.flags},
                         {"xOffset", h.xOffset},
                         {"yOffset", h.yOffset},
                         {"origWidth", h.origWidth},
                         {"origHeight", h.origHeight},
                         {"colorKey", h.colorKey}});
    }
    if (animation_) {
        nlohmann::ordered_json missing = nlohmann::ordered_json::array();
        for (const std::string& name : missing_)
            missing.push_back(JsonName(name.c_str()));
        return JsonText({{"kind", "animation"},
                         {"width", animation_->GetWidth()},
                         {"height", animation_->GetHeight()},
                         {"frames", animation_->GetNumberOfFrames()},
                         {"layers", animation_->GetNumberOfLayers()},
                         {"images", animation_->GetNumberOfImages()},
                         {"fps", animation_->GetFPS()},
                         {"depth", depth_},
                         {"missing", missing}});
    }
    return "null";
}

void PlayerView::DrawCheckerboard(PLImage& screen) const
{
    const int w = screen.GetWidth(), h = screen.GetHeight();
    const CRect all(0, 0, w, h);
    for (int y = 0; y < h; y += kChecker)
        for (int x = 0; x < w; x += kChecker) {
            // Greys: every channel alike, so each depth's packing draws them the same.
            screen.SetColor(((x + y) / kChecker) % 2 ? kDark : kLight);
            screen.FillRect(CRect(x, y, std::min(x + kChecker, w), std::min(y + kChecker, h)), all);
        }
}

bool PlayerView::Render(int frame, int scale, int options)
{
    if (font_) {
        RenderFont(std::clamp(scale, 1, 16));
        return true;
    }
    if (!image_ && !animation_)
        return Fail("Nothing is selected.");
    scale = std::clamp(scale, 1, 16);
    int w, h;
    if (image_) {
        const PLImageHeader& hd = *image_->GetHeader();
        // The image's untrimmed size, or its trimmed one where that is larger.
        w = std::max<int>(hd.origWidth, hd.xOffset + hd.width);
        h = std::max<int>(hd.origHeight, hd.yOffset + hd.height);
    } else {
        w = static_cast<int>(animation_->GetWidth());
        h = static_cast<int>(animation_->GetHeight());
    }
    w = std::clamp(w, 1, kMaxSide);
    h = std::clamp(h, 1, kMaxSide);
    // The scaled picture stays within kMaxPixels: a smaller step where the
    // one asked for would pass it.
    while (scale > 1 && int64_t(w) * h * scale * scale > kMaxPixels)
        --scale;

    PLImage screen;
    screen.Create(PL_IMAGE_UNCOMPRESSED, w, h, depth_, -1, nullptr);
    if (screen.GetPixelBuffer() == nullptr)
        return Fail("The picture cannot be made at that depth.");
    DrawCheckerboard(screen);
    CRect clip(0, 0, w, h);
    if (image_) {
        // Placed by its trim offsets. Showing the key draws the library's
        // plain copy, key pixels included (uncompressed rows only).
        const bool plain = (options & kShowKey) && (image_->GetHeader()->flags & PL_IMAGE_UNCOMPRESSED);
        if (plain)
            image_->PLImage::Blit(&screen, 0, 0, -1, -1, 0, 0, clip, 0, 0, 0, 0);
        else
            image_->Blit(&screen, 0, 0, -1, -1, 0, 0, clip, 0, 0, 0, 0);
    } else {
        const int frames = animation_->GetNumberOfFrames();
        if (frames > 0)
            PLDrawFrame(*animation_, ((frame % frames) + frames) % frames, &screen, 0, 0, clip,
                        (options & kMirror) ? PL_BLIT_FLIP_X : 0);
    }
    ToRgba(screen, scale);
    if (image_ && (options & kShowTrim))
        DrawTrimOutline(scale);
    return true;
}

void PlayerView::ToRgba(PLImage& screen, int scale)
{
    const int w = screen.GetWidth(), h = screen.GetHeight();
    width_ = w * scale;
    height_ = h * scale;
    rgba_.assign(static_cast<size_t>(width_) * height_ * 4, 255);
    const int bytesPerPixel = depth_ == 8 ? 1 : depth_ <= 16 ? 2 : depth_ / 8;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = screen.GetPixelAddress(0, y);
        unsigned char* out = &rgba_[static_cast<size_t>(y) * scale * width_ * 4];
        for (int x = 0; x < w; ++x) {
            unsigned char rgb[3];
            PixelToRgb(row + x * bytesPerPixel, depth_, rgb);
            for (int s = 0; s < scale; ++s)
                std::memcpy(out + (static_cast<size_t>(x) * scale + s) * 4, rgb, 3);
        }
        // The other rows of the step repeat the first.
        for (int s = 1; s < scale; ++s)
            std::memcpy(out + static_cast<size_t>(s) * width_ * 4, out, static_cast<size_t>(width_) * 4);
    }
}

// A one-pixel line around the trimmed image, on the pixels just outside it
// where the picture has room, else on its edge.
void PlayerView::DrawTrimOutline(int scale)
{
    const PLImageHeader& h = *image_->GetHeader();
    const int left = std::max(h.xOffset * scale - 1, 0);
    const int top = std::max(h.yOffset * scale - 1, 0);
    const int right = std::min((h.xOffset + h.width) * scale, width_ - 1);
    const int bottom = std::min((h.yOffset + h.height) * scale, height_ - 1);
    auto put = [&](int x, int y) { std::memcpy(&rgba_[(static_cast<size_t>(y) * width_ + x) * 4], kTrim, 3); };
    for (int x = left; x <= right; ++x) {
        put(x, top);
        put(x, bottom);
    }
    for (int y = top; y <= bottom; ++y) {
        put(left, y);
        put(right, y);
    }
}
