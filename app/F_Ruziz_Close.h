// The information box shown once, when the cow is closed.
#pragma once

#include <memory>
#include <string>

#include "desktop/dialog.h"
#include "desktop/host_desktop.h"

namespace quorvel {

// The information box: the program's notice, its web and mail addresses as
// links, and an OK button.
class TForm2 {
public:
    static constexpr const char* kCaption = "Zezurozadez";
    static constexpr const char* kWebAddress = "quorvel.example";
    static constexpr const char* kMailAddress = "mucca@quorvel.example";
    static constexpr const char* kNotice =
        "Quorvel, la mucca che passeggia sulle tue finestre. Software libero, senza alcuna garanzia.";

    explicit TForm2(desktop::HostDesktop& host);

    void ShowModal() { dialog_->ShowModal(); }
    void Label3Click();   // the web address: opens it in the browser
    void Label1Click();   // the mail address: opens a new mail to it
    void Button1Click();  // OK: closes the box

private:
    desktop::HostDesktop& host_;
    std::unique_ptr<desktop::Dialog> dialog_;
};

}  // namespace quorvel
