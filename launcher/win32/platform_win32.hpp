/*
 * Declares the Windows side of the launcher's Platform interface, so that code holding a Platform
 * can reach files, the registry, the environment, windows and the browser without Windows types.
 * Text crosses the class as std::string, while quoteArg works on the wide strings that Windows
 * command lines use. The object's one piece of state is the clock function given at construction,
 * and monoMs calls it on each request.
 */
#pragma once
#include <cstdint>

#include "launcher/core/platform.hpp"

namespace velicora::launcher {

class Win32Platform final : public Platform {
public:
    // `monoMs` counts from the process start kept by the program.
    explicit Win32Platform(int64_t (*sinceStart)()) : sinceStart_(sinceStart) {}

    char sep() const override { return '\\'; }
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

    std::string regValue(RegRoot root, const std::string& key, const std::string& name, size_t bufBytes,
                         bool stringOnly) override;
    // Unlike regValue this takes no root, so a caller cannot choose where the value is written.
    bool regSet(const std::string& key, const std::string& name, const std::string& value, bool empty) override;
    void assocChanged() override;

    std::optional<std::string> env(const std::string& name) override;
    std::string startBrowser(const std::string& exe, const std::vector<std::string>& args) override;
    void openDefault(const std::string& target) override;
    bool windows(const std::function<bool(const WindowInfo&)>& visit) override;

    int64_t epochMs() override;
    // Calls the stored pointer without a null test, so the constructor must receive a real
    // function.
    int64_t monoMs() override { return sinceStart_(); }
    void sleepMs(int64_t ms) override;
    void messageBox(const std::string& title, const std::string& text) override;

    void associate() override;
    std::string findBrowser() override;

private:
    // A plain function pointer carries no captured state; the clock's start point has to live
    // outside this object.
    int64_t (*sinceStart_)();
};

// One argument as CommandLineToArgvW reads it back.
std::wstring quoteArg(const std::wstring& a);

}  // namespace velicora::launcher
