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
    animation_.reset();
    image_.reset();
    missing_.clear();
    entry_.clear();
}

bool PlayerView::OpenDrive(std::vector<unsigned char> bytes)
{
    Clear();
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
    error_.clear();
    return true;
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

std::unique_ptr<PLImage> PlayerView::LoadImageEntry(const char* name, std::string& why)
{
    PLDataFile file;
    if (!drive_ || !drive_->FileOpen(name, &file)) {
        why = "the drive has no entry of that name";
        return nullptr;
    }
    // Sprite images leave out the pixels of their colour key.
    std::unique_ptr<PLImage> image(new PLSpriteImage);
    const bool bmp = EndsWith(name, ".bmp");
    const int result = bmp ? image->LoadBMP(&file) : image->Load(&file, 0);
    if (result != 0) {
        why = PLResultText(bmp ? PL_RESULT_BMP : PL_RESULT_IMAGE_FILE, result);
        return nullptr;
    }
    return image;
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
        std::string why;
        image_ = LoadImageEntry(name, why);
        if (!image_)
            return Fail(text + " is a damaged image: " + why + ".");
        depth_ = image_->GetHeader()->depth;
    } else if (EndsWith(text, ".anm")) {
        PLDataFile file;
        animation_.reset(new PLAnimation(&images_));
        if (!drive_->FileOpen(name, &file) || !animation_->Load(&file)) {
            animation_.reset();
            return Fail(text + " is a damaged animation: the library refused it.");
        }
        depth_ = 0;
        // Bind the images by name from the same drive, as a game does.
        for (int i = 0; i < animation_->GetNumberOfImages(); ++i) {
            PLAnimationImage* record = animation_->ImageNameGet_s(i);
            int index = images_.find(record->name);
            if (index < 0) {
                std::string why;
                std::unique_ptr<PLImage> image = LoadImageEntry(record->name, why);
                if (!image) {
                    missing_.push_back(std::string(record->name) + " (" + why + ")");
                    continue;  // the frames that show it draw nothing
                }
                index = images_.add(record->name, image.release(), -1);
            }
            images_.lock(index);  // one per record, given back by the animation
            record->image = images_.get(index);
            if (depth_ == 0)
                depth_ = record->image->GetHeader()->depth;
        }
        if (depth_ == 0)
            depth_ = 16;
    } else {
        return Fail(text + " is neither an image (.pli, .bmp) nor an animation (.anm).");
    }
    entry_ = text;
    error_.clear();
    return true;
}

int PlayerView::FrameCount() const
{
    if (animation_)
        return std::max(animation_->GetNumberOfFrames(), 0);
    return image_ ? 1 : 0;
}

std::string PlayerView::InfoJson() const
{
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
        if (frames > 0) {
            frame = ((frame % frames) + frames) % frames;
            for (int layer = 0; layer < animation_->GetNumberOfLayers(); ++layer) {
                const PLAnimationFrame* f = animation_->FrameGet(layer, frame);
                if (f == nullptr)
                    continue;
                PLImage* image = f->image >= 0 && f->image < animation_->GetNumberOfImages()
                                     ? animation_->ImageNameGet(f->image)
                                     : nullptr;
                if (image == nullptr)
                    continue;
                const PLBlitArgs args = PLFrameBlitArgs(f->flags);
                image->Blit(&screen, f->x, f->y, -1, -1, 0, 0, clip, 0, 0, args.flags, args.opacity);
            }
        }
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
