// The desktop contract on Windows (run under Wine on Xvfb). The windows of
// another program belong to the test_windows helper process.
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "desktop/win32/win32_platform.h"
#include "tests/contract/desktop_contract.h"
#include "tests/integration/state_deadline.h"
// Last: its macros would rename the names of the headers above.
#include "desktop/win32/windows_api.h"

namespace desktop::contract {
namespace {

win32::Win32Platform& P() {
    // Opened on the first call and then shared by every test in the process. Without a platform no
    // test could go on, so a failure to open is reported and ends the run.
    static std::unique_ptr<win32::Win32Platform> platform = [] {
        auto opened = win32::Win32Platform::Open();
        if (auto* error = std::get_if<std::string>(&opened)) {
            ADD_FAILURE() << *error;
            std::abort();
        }
        return std::move(std::get<std::unique_ptr<win32::Win32Platform>>(opened));
    }();
    return *platform;
}

// The helper's path as Windows sees it: the Unix root is drive Z:.
std::string WindowsPath(std::string path) {
    // "/tmp/a.exe" becomes "Z:\tmp\a.exe".
    std::string windows = "Z:";
    for (char c : path) windows += c == '/' ? '\\' : c;
    return windows;
}

// test_windows.exe as a child process, spoken to over pipes.
class HelperProcess {
public:
    HelperProcess() {
        // TRUE makes both ends of both pipes inheritable, which the child needs for its own two
        // ends.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr, childOut = nullptr;
        if (!CreatePipe(&childIn, &toChild_, &inherit, 0) || !CreatePipe(&fromChild_, &childOut, &inherit, 0))
            throw std::runtime_error("pipe failed");
        // The parent's ends are taken out of the inheritance again. A child holding a copy of the
        // write end of its own input would never see that input end.
        SetHandleInformation(toChild_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(fromChild_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        // Appended piece by piece: GCC 12 warns (wrongly, -Wrestrict) about
        // a literal + a temporary string here.
        std::string command = "\"";
        // The quotes keep a path with spaces in it together as one program name.
        command += WindowsPath(TEST_WINDOWS_PATH);
        command += '"';
        PROCESS_INFORMATION process{};
        const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                            &startup, &process);
        // The parent lets go of the child's ends once the child has its copies. If childOut stayed
        // open here, ReadFile in Send would wait forever after the helper had died, instead of
        // failing.
        CloseHandle(childIn);
        CloseHandle(childOut);
        if (!started) throw std::runtime_error("cannot start " + command);
        CloseHandle(process.hThread);
        process_ = process.hProcess;
    }

    ~HelperProcess() {
        // The order matters: the command has to be written before the pipe closes, and the wait
        // comes after both, as it has no time limit. Once it returns the process has ended and its
        // windows with it, so the next test starts without them.
        Write("quit\n");
        CloseHandle(toChild_);
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
        CloseHandle(fromChild_);
    }

    // A copy would close the same handles a second time.
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Sends a command and waits for its one-line answer.
    std::string Send(const std::string& command) {
        Write(command + "\n");
        // A read may bring part of a line or more than one. If "opened a" arrives first and "
        // 12\r\n" next, the first pass finds no newline and reads on, and the second returns
        // "opened a 12". Bytes past the newline stay in buffer_ for the next call.
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            char chunk[512];
            DWORD got = 0;
            if (!ReadFile(fromChild_, chunk, sizeof chunk, &got, nullptr) || got == 0)
                throw std::runtime_error("test_windows has gone");
            buffer_.append(chunk, got);
        }
    }

private:
    void Write(const std::string& text) {
        DWORD written = 0;
        WriteFile(toChild_, text.data(), DWORD(text.size()), &written, nullptr);
    }

    HANDLE toChild_ = nullptr, fromChild_ = nullptr, process_ = nullptr;
    std::string buffer_;
};

// test_windows.exe's create command.
std::string CreateCommand(const OtherWindow& other) {
    // A plain window "front" at {400, 300, 600, 450} is asked for as "create front 400 300 200
    // 150": the corners become a width and a height.
    return "create " + HelperCreateLine(other, {"popup", "owner", "hidden"});
}

class Win32ContractDesktop : public ContractDesktop {
public:
    Win32ContractDesktop() : form_(P().CreateMainForm("Quorvel", {})) {
        // The form covers x 100 to 160 and y 100 to 140, clear of the helper's windows, which the
        // tests ask for from x = 300 and y = 200 on.
        form_->SetLeft(100);
        form_->SetTop(100);
        form_->SetWidth(60);
        form_->SetHeight(40);
        form_->Show();
    }
    // The platform outlives this object, so a hook left in it could still be called after the
    // test's variables it refers to are gone.
    ~Win32ContractDesktop() override { P().SetOnMessage({}); }

    Application& App() override { return P(); }

    // Runs the loop with a polling timer. A Quit leaves WM_QUIT behind; it
    // is taken out first, so that it does not end this loop at once.
    bool RunUntil(const std::function<bool()>& done) override {
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + kStateDeadline;
        bool reached = false;
        // The timer looks at the state from inside the loop, and Quit makes Run return. It is
        // local because its callback refers to this function's variables and must not outlive
        // them.
        auto poll = P().CreateTimer([&] {
            if (done()) {
                reached = true;
                P().Quit();
            } else if (Clock::now() > deadline) {
                P().Quit();
            }
        });
        // Run may also return for a Quit that is not the timer's, so it is started again until the
        // state is reached or the deadline passes.
        poll->SetInterval(10);
        while (!reached && Clock::now() <= deadline) P().Run(*form_);
        return reached;
    }

    WindowHandle OwnWindow() override { return form_->Handle(); }
    MainForm& OwnForm() override { return *form_; }
    WindowProbe& Probe() override { return P().Probe(); }

    OpenedWindow OpenWindow(const OtherWindow& other) override {
        std::istringstream answer(helper_.Send(CreateCommand(other)));
        std::string word, name;
        std::uintptr_t handle = 0;
        // The answer has the form "opened front 1234", with the handle as a decimal number.
        if (!(answer >> word >> name >> handle) || word != "opened")
            throw std::runtime_error(CreateCommand(other) + ": " + answer.str());
        OpenedWindow opened{WindowHandle(handle), {}};
        // Windows is asked where the window really lies, since a maximised one does not keep the
        // rectangle it was asked for.
        RECT rect{};
        ::GetWindowRect(reinterpret_cast<HWND>(handle), &rect);
        opened.client = {rect.left, rect.top, rect.right, rect.bottom};
        return opened;
    }

    void CloseWindow(const std::string& name) override {
        const std::string answer = helper_.Send("close " + name);
        // A wrong answer here fails the test but lets it run on, while OpenWindow throws, having
        // no handle to return.
        if (answer != "closed " + name) ADD_FAILURE() << "close " << name << ": " << answer;
    }

private:
    std::unique_ptr<MainForm> form_;
    // Declared after form_, so the helper and its windows go before the form does.
    HelperProcess helper_;
};

std::unique_ptr<ContractDesktop> MakeWin32() { return std::make_unique<Win32ContractDesktop>(); }

INSTANTIATE_TEST_SUITE_P(Win32, DesktopContract, ::testing::Values(ContractDesktopFactory(MakeWin32)));

}  // namespace
}  // namespace desktop::contract
