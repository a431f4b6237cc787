/*
 * Builds the information box in the constructor and leaves it hidden until ShowModal is called.
 * Small helpers fill the layout records for fonts, links and plain labels, which are then added to
 * a dialog owned by the box. Clicks come back through callbacks to the methods at the end, which
 * open an address in the shell or close the dialog.
 */
#include "app/F_Ruziz_Close.h"

#include "app/resources/builtin_resources.h"
#include "desktop/bmp_reader.h"

namespace quorvel {

namespace {

desktop::FontLayout Arial(std::int32_t height, bool bold = false, desktop::TColor color = desktop::clWindowText,
                          bool underline = false) {
    return {"Arial", height, color, bold, underline};
}

// Both links share their place, size and look; only the text, the top, the hint and the action
// differ. The callback is taken by value and moved into the layout.
desktop::LabelLayout LinkLabel(const char* caption, std::int32_t top, const char* hint,
                               std::function<void()> onClick) {
    desktop::LabelLayout link;
    link.caption = caption;
    link.left = 168;
    link.top = top;
    link.width = 129;
    link.height = 17;
    link.font = Arial(-11, true, desktop::clBlue, true);
    link.wordWrap = true;
    link.handCursor = true;
    link.hint = hint;
    link.onClick = std::move(onClick);
    return link;
}

desktop::LabelLayout Label(const std::string& caption, std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height, desktop::FontLayout font) {
    desktop::LabelLayout label;
    label.caption = caption;
    label.left = left;
    label.top = top;
    label.width = width;
    label.height = height;
    label.font = std::move(font);
    return label;
}

}  // namespace

// The callbacks capture this, so the box must not be moved while dialog_ exists. Since dialog_ is
// a member, it goes away together with the box.
TForm2::TForm2(desktop::HostDesktop& host) : host_(host) {
    desktop::DialogLayout spec;
    spec.caption = kCaption;
    spec.clientWidth = 293;
    spec.clientHeight = 191;
    spec.color = desktop::clWhite;
    spec.font = Arial(-11);
    dialog_ = host_.CreateDialog(spec);

    dialog_->AddLabel(LinkLabel(kWebAddress, 75, "Esplora il sito...", [this] { Label3Click(); }));
    dialog_->AddLabel(LinkLabel(kMailAddress, 91, "Mandaci una mail...", [this] { Label1Click(); }));
    // The picture is a bare DIB without the BMP file header, hence the false flag.
    dialog_->AddImage({8, 13, desktop::ReadBmp(InfoPictureDib(), /*withFileHeader=*/false), /*transparent=*/true});
    // These two are sized to their text (a width and height of 0).
    dialog_->AddLabel(Label("\"Computer science\"", 168, 34, 0, 0, Arial(-11, true)));
    dialog_->AddLabel(Label("Zoriva", 168, 10, 0, 0, Arial(-20, true)));
    desktop::LabelLayout notice = Label(kNotice, 8, 128, 279, 28, Arial(-9));
    notice.centred = true;
    notice.wordWrap = true;
    dialog_->AddLabel(notice);
    dialog_->AddButton({"OK", 112, 160, 75, 25, [this] { Button1Click(); }});
}

// The same constant serves as the visible caption and as the target, so the scheme is added only
// here.
void TForm2::Label3Click() { host_.GetShell().Open(std::string("http://") + kWebAddress); }

void TForm2::Label1Click() { host_.GetShell().Open(std::string("mailto:") + kMailAddress); }

void TForm2::Button1Click() { dialog_->Close(); }

}  // namespace quorvel
