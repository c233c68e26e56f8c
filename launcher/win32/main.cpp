// Velicora.exe: the splash window on the main thread, the launcher's work on
// a worker, and nothing left running once both are done.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "launcher/core/splash.hpp"
#include "launcher/core/work.hpp"
#include "launcher/win32/platform_win32.hpp"
#include "launcher/win32/resources.h"
#include "launcher/win32/wide.hpp"

namespace {

using namespace velicora::launcher;

// Taken before the entry point runs: every animation time counts from here.
const auto kStart = std::chrono::steady_clock::now();

// Whole milliseconds, rounded down. The splash and the worker's Win32Platform both use this clock,
// so their times share one origin.
int64_t sinceStart() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now() - kStart).count() / 1000000;
}

constexpr wchar_t kClass[] = L"VelicoraAvvio";
constexpr wchar_t kWindowTitle[] = L"Avvio di Velicora";
constexpr UINT_PTR kTimer = 1;

// What the window procedure and the worker need. Never freed: a worker
// abandoned when the user closes the splash may still read it until the
// process ends.
struct App {
    // Once the worker runs, only the window's thread touches this.
    Splash splash;
    // The worker passes this to requestFinale while tick reads it on the window's thread, hence
    // the atomic.
    std::atomic<int64_t> finaleStart{0};
    bool hasPicture = false;  // fixed before the worker starts
    Embedded emb;
    std::vector<std::string> args;
};

// The view points into the loaded module, so it stays valid until the process ends and nothing is
// freed. A missing resource gives an empty view.
std::string_view resource(HINSTANCE inst, int id) {
    HRSRC r = FindResourceW(inst, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!r) return {};
    HGLOBAL g = LoadResource(inst, r);
    const void* p = g ? LockResource(g) : nullptr;
    if (!p) return {};
    return {static_cast<const char*>(p), SizeofResource(inst, r)};
}

// Both functions are looked up at run time, because importing one that an older Windows lacks
// would keep the program from loading. The older call is used when the newer one is absent or
// refuses.
void declareDpiAware() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    using Ctx = BOOL(WINAPI*)(HANDLE);
    using Old = BOOL(WINAPI*)();
    if (auto f = reinterpret_cast<Ctx>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext"))))
        if (f(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))))  // per monitor, version 2
            return;
    if (auto f = reinterpret_cast<Old>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")))) f();
}

int screenDpi() {
    HDC dc = GetDC(nullptr);
    // 96 is the Windows default, meaning no scaling.
    if (!dc) return 96;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return splashDpi(dpi);
}

// BeginPaint and EndPaint run even without a picture: they mark the area as painted, and Windows
// would otherwise keep sending WM_PAINT.
void paint(HWND hwnd, const App& app) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc && !app.splash.empty()) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = app.splash.width;
        bi.bmiHeader.biHeight = -app.splash.height;  // top-down rows
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        SetStretchBltMode(dc, HALFTONE);
        // HALFTONE stretching requires the brush origin to be set again afterwards.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, 0, 0, app.splash.width,
                      app.splash.height, app.splash.frame.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    }
    EndPaint(hwnd, &ps);
}

void tick(HWND hwnd, App& app) {
    if (app.splash.broken || app.splash.empty()) return;
    splashTick(app.splash, sinceStart(), app.finaleStart.load());
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The animated area is in picture pixels, but paint stretches the frame to the window, so both
    // sizes go into the conversion. Only this area is redrawn.
    const Rect r = tickRect(animRect(app.splash.width, app.splash.height, app.splash.scale()), rc.right - rc.left,
                            rc.bottom - rc.top, app.splash.width, app.splash.height);
    const RECT inv{r.x0, r.y0, r.x1, r.y1};
    InvalidateRect(hwnd, &inv, FALSE);
}

LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // CreateWindowExW hands over the App pointer with this message. Until it is stored the pointer
    // is null, which is why the cases below test it.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* app = reinterpret_cast<App*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_PAINT:
            if (app) {
                paint(hwnd, *app);
                return 0;
            }
            break;
        // Reached when the user closes the splash or the worker posts WM_CLOSE. Destroying the
        // window leads to WM_DESTROY, whose quit message ends the loop in wWinMain.
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // never erased, so painting does not flicker
        case WM_TIMER:
            if (app) tick(hwnd, *app);
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void playFinale(App& app) {
    if (!app.hasPicture) return;
    requestFinale(app.finaleStart, sinceStart());
    // This sleeps on the worker, so the window's thread keeps drawing the finale until the worker
    // asks it to close.
    Sleep(kFinaleMs);
}

void launch(HWND hwnd, App* app) {
    // COM is set up per thread, and shell calls made through P may need it here.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    Win32Platform P(sinceStart);
    const bool opened = openWork(P, app->emb, app->args);
    if (opened && hwnd) playFinale(*app);
    // Only the thread that created a window may destroy it, so the worker posts a request. If the
    // user has already closed the splash, the post merely fails.
    if (hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
    CoUninitialize();
}

std::vector<std::string> arguments() {
    std::vector<std::string> args;
    int n = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!argv) return args;
    // Entry 0 is the program itself.
    for (int i = 1; i < n; ++i) args.push_back(narrow(argv[i]));
    LocalFree(argv);
    return args;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int) {
    // Must come before the screen is measured or a window is made, or Windows may report scaled
    // sizes.
    declareDpiAware();
    App& app = *new App;
    // The splash and the fields below must be complete before the worker starts, since it reads
    // them without a lock.
    app.splash = loadSplash(resource(inst, kResSplash));
    app.hasPicture = !app.splash.empty();
    app.emb = {resource(inst, kResPage), std::string(resource(inst, kResTag))};
    app.args = arguments();

    const int dpi = screenDpi();
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    const Size size = splashSize(dpi, screenW);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = wndProc;
    wc.hInstance = inst;
    wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(kResIcon));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
    // Centred on the primary screen: 1920 wide with a 480-pixel splash gives x = 720. The tool
    // window style keeps it off the taskbar.
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClass, kWindowTitle, WS_POPUP,
                                (screenW - size.w) / 2, (screenH - size.h) / 2, size.w, size.h, nullptr, nullptr,
                                inst, &app);
    // The work is still done without a splash. The join is needed because returning would end the
    // process under the worker.
    if (!hwnd) {
        std::thread worker(launch, nullptr, &app);
        worker.join();
        return 0;
    }
    ShowWindow(hwnd, SW_SHOWNORMAL);
    // Paints the first frame now, before the message loop runs.
    UpdateWindow(hwnd);
    SetTimer(hwnd, kTimer, kFrameMs, nullptr);
    // Detached: if the user closes the splash early the process ends at once.
    std::thread(launch, hwnd, &app).detach();
    MSG m;
    // GetMessageW returns 0 for the quit message and -1 on error; both end the loop.
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
