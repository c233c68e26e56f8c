// Test helper, run under wine beside Velicora.exe: waits for the message
// box titled "Velicora", writes its text (UTF-8) to a file and presses OK,
// as a person would. Exits 1 when no box shows up in time.
//   msgbox_probe.exe OUT.txt SECONDS
#include <windows.h>

#include <cstdio>
#include <string>

#include "launcher/win32/wide.hpp"

namespace {

struct Found {
    HWND box = nullptr;
};

BOOL CALLBACK findBox(HWND hwnd, LPARAM param) {
    wchar_t cls[64] = {}, title[64] = {};
    GetClassNameW(hwnd, cls, 64);
    GetWindowTextW(hwnd, title, 64);
    if (IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770" && std::wstring(title) == L"Velicora") {
        reinterpret_cast<Found*>(param)->box = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(_wtoi(argv[2])) * 1000;
    while (GetTickCount() < deadline) {
        Found f;
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&f));
        wchar_t text[4096] = {};
        // 0xFFFF is the message box's text control.
        if (f.box && GetDlgItemTextW(f.box, 0xFFFF, text, 4096) > 0) {
            const std::string utf8 = velicora::launcher::narrow(text);
            if (FILE* out = _wfopen(argv[1], L"wb")) {
                std::fwrite(utf8.data(), 1, utf8.size(), out);
                std::fclose(out);
            }
            PostMessageW(f.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(f.box, IDOK)));
            return 0;
        }
        Sleep(100);
    }
    return 1;
}
