// Frame display and step sounds.
#include <string>

#include "controlli/zscreenmate/ZZoveziVavi.h"
#include "desktop/bmp_reader.h"
#include "desktop/errors.h"
#include "desktop/file_lookup.h"

namespace zscreenmate {

namespace {

// Longest sound file name the player takes: the name is copied into a
// 129-byte buffer, 128 bytes and the terminating zero.
constexpr std::size_t kMaxSoundFileName = 128;

// The file an external resource name stands for, its letters' case
// ignored as on Windows; a name that is missing, or names only a folder,
// is an error that says which.
std::string ExternalFile(const std::string& name) {
    const desktop::FoundFile found = desktop::FindIgnoringCase(name);
    switch (found.kind) {
        case desktop::FoundFile::Kind::kFile: return found.path;
        case desktop::FoundFile::Kind::kFolder:
            throw desktop::Exception(name + " è una cartella, non un file!");
        case desktop::FoundFile::Kind::kNone: break;
    }
    throw desktop::Exception("File " + name + " inesistente!");
}

// Finds the side and bottom markers of a frame as shown, paints them with
// the loaded image's bottom-left colour and gives the anchor offsets. The
// side marker is searched in column c: 0, or the last column when mirrored.
void TakeMarkers(desktop::Bitmap& frame, bool mirrored, std::int32_t& xOffset, std::int32_t& yOffset) {
    const std::int32_t w = frame.Width();
    const std::int32_t h = frame.Height();
    xOffset = w;
    yOffset = h;
    if (frame.Empty()) return;
    const std::int32_t c = mirrored ? w - 1 : 0;
    const std::int32_t bottom = h - 1;
    for (std::int32_t y = 0; y < h; ++y) {
        if (frame.Pixel(c, y) == desktop::clBlack) {
            frame.SetPixel(c, y, frame.Pixel(c, bottom));
            yOffset = y;
            break;
        }
    }
    for (std::int32_t x = 0; x < w; ++x) {
        if (frame.Pixel(x, bottom) == desktop::clBlack) {
            frame.SetPixel(x, bottom, frame.Pixel(c, bottom));
            xOffset = x;
            break;
        }
    }
}

// The two-colour mask: white wherever the frame has the colour of its pixel
// (0, 0), black everywhere else.
desktop::Bitmap MaskOf(const desktop::Bitmap& frame) {
    desktop::Bitmap mask = frame;
    if (!mask.Empty()) mask.MakeMask(frame.Pixel(0, 0));
    return mask;
}

}  // namespace

desktop::Bitmap TZZoveziVavi::LoadFrameBitmap(std::int32_t N) const {
    if (FExternalRes) {
        const std::string name = FExtFilePrefix + std::to_string(N) + ".BMP";
        return desktop::ReadBmpFile(ExternalFile(name));
    }
    const auto data = FDesktop.resources.FindBitmap(N);
    if (!data) throw desktop::EInvalidGraphic("Resource " + std::to_string(N) + " not found");
    return desktop::ReadBmp(*data, /*withFileHeader=*/false);
}

FramePicture TZZoveziVavi::LoadFramePicture(std::int32_t N) const {
    FramePicture picture;
    picture.frame = LoadFrameBitmap(N);
    if (FMirrored) picture.frame.MirrorLeftRight();
    TakeMarkers(picture.frame, FMirrored, picture.xOffset, picture.yOffset);
    picture.mask = MaskOf(picture.frame);
    picture.shape = BuildShapeRegion(picture.mask, FKeyColor, FTolerance);
    return picture;
}

void TZZoveziVavi::ShowFrame(std::int32_t N) {
    FRunning = false;
    FFrameBitmap.Release();
    FMaskBitmap.Release();

    // Files are read anew at every step; a built-in frame cannot change, so
    // it is prepared once.
    FramePicture fresh;
    const FramePicture* picture = nullptr;
    if (FExternalRes) {
        fresh = LoadFramePicture(N);
        picture = &fresh;
    } else {
        const FrameCache::Key key{N, FMirrored, desktop::ColorToRGB(FKeyColor), desktop::ColorToRGB(FTolerance)};
        picture = FFrameCache.Find(key);
        if (picture == nullptr) picture = &FFrameCache.Store(key, LoadFramePicture(N));
    }
    FFrameBitmap = picture->frame;
    FMaskBitmap = picture->mask;

    Visible = false;
    SetAnchorY(picture->yOffset);
    SetAnchorX(picture->xOffset);
    FitOwnerToFrame();
    FRegion = picture->shape;
    FOwner.SetShape(&*FRegion);
    FNeedsPaint = true;
    Visible = true;
    Update();
    FRunning = true;
}

void TZZoveziVavi::FitOwnerToFrame() {
    FOwner.SetWidth(FFrameBitmap.Width() == 0 ? 1 : FFrameBitmap.Width());
    FOwner.SetHeight(FFrameBitmap.Height() == 0 ? 1 : FFrameBitmap.Height());
}

void TZZoveziVavi::Update() {
    if (!FNeedsPaint || !Visible) return;
    FOwner.Draw(FFrameBitmap);
    FNeedsPaint = false;
}

void TZZoveziVavi::PlayStepSound(const std::string& S) {
    if (FExternalRes) {
        const std::string name = ExternalFile("SOUND" + S + ".WAV");
        if (name.size() > kMaxSoundFileName)
            throw desktop::Exception("The sound file name " + name + " is longer than " +
                                     std::to_string(kMaxSoundFileName) + " characters");
        FDesktop.sound.PlayFile(name);
        return;
    }
    if (const auto data = FDesktop.resources.FindRcData("#" + S)) FDesktop.sound.PlayMemory(*data);
}

}  // namespace zscreenmate
