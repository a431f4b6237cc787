// The information box shown once, when the cow is closed.
#pragma once

#include <memory>
#include <string>

#include "desktop/dialog.h"
#include "desktop/host_desktop.h"

namespace quorvel {

class TForm2 {
public:
    static constexpr const char* kCaption = "Zezurozadez";
    static constexpr const char* kWebAddress = "quorvel.example";
    static constexpr const char* kMailAddress = "mucca@quorvel.example";
    static constexpr const char* kNotice =
        "Quorvel, la mucca che passeggia sulle tue finestre. Software libero, senza alcuna garanzia.";

    explicit TForm2(desktop::HostDesktop& host);

    void ShowModal() { dialog_->ShowModal(); }
    void Label3Click();
    void Label1Click();
    void Button1Click();

private:
    desktop::HostDesktop& host_;
    std::unique_ptr<desktop::Dialog> dialog_;
};

}  // namespace quorvel
