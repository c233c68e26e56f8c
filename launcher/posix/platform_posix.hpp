#pragma once
#include "launcher/core/platform.hpp"

namespace velicora::launcher {

// Linux and friends: the XDG folders instead of the registry, the browser
// found on PATH. There is no splash, so the window list is not offered and
// nothing waits for the page.
class PosixPlatform final : public Platform {
public:
    PosixPlatform();

    char sep() const override { return '/'; }
    std::optional<FileInfo> stat(const std::string& path, std::string& err) override;
    std::string readFile(const std::string& path, std::string& out, uint64_t limit) override;
    std::string writeFile(const std::string& path, std::string_view data, unsigned mode) override;
    std::string rename(const std::string& from, const std::string& to) override;
    std::string remove(const std::string& path) override;
    std::string makeDirs(const std::string& path, unsigned mode) override;
    std::optional<std::vector<std::string>> list(const std::string& dir) override;
    std::string absolute(const std::string& path) override;
    std::string cacheDir() override;
    std::string tempDir() override;
    std::string selfPath() override;

    std::string regValue(RegRoot, const std::string&, const std::string&, size_t, bool) override { return {}; }
    bool regSet(const std::string&, const std::string&, const std::string&, bool) override { return false; }
    void assocChanged() override;

    std::optional<std::string> env(const std::string& name) override;
    std::string startBrowser(const std::string& exe, const std::vector<std::string>& args) override;
    void openDefault(const std::string& target) override;
    bool windows(const std::function<bool(const WindowInfo&)>&) override { return false; }

    int64_t epochMs() override;
    int64_t monoMs() override;
    void sleepMs(int64_t ms) override;
    void messageBox(const std::string& title, const std::string& text) override;

    void associate() override;
    std::string findBrowser() override;

    std::string dataHome();

private:
    int64_t start_;
    std::string private_;  // the private temporary folder, while it is still to be made
};

}  // namespace velicora::launcher
