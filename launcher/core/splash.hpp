#pragma once
// The splash window's arithmetic: window size, the animated rectangle and
// the drawing of the five dots and the finale's zigzag into 32-bit buffers
// (bytes blue, green, red, 255; rows top-down).
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velicora::launcher {

struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    int w = 0, h = 0;
    bool operator==(const Size&) const = default;
};

inline constexpr int kFrameMs = 33;
inline constexpr int kFinaleMs = 440;

// The screen's logical DPI when it is plausible, else 96.
int splashDpi(int reported);
// Window size for a DPI and the primary screen's width.
Size splashSize(int dpi, int screenW);

Rect animRect(int width, int height, double scale);
double blinkAlpha(int k, double t);
double segDist(double px, double py, double ax, double ay, double bx, double by);
// Redraws the animated rectangle of `frame` from `base` for time t (ms);
// `finale` is the time since the finale started, or -1. Throws when the
// buffers are smaller than width × height pixels.
void drawAnim(std::span<uint8_t> frame, std::span<const uint8_t> base, int32_t width, int32_t height,
              double scale, double t, double finale);
// The part of the client area to repaint after a tick.
Rect tickRect(const Rect& r, int clientW, int clientH, int picW, int picH);

// Finale start: 0 while none was asked for, else the request time + 1.
bool requestFinale(std::atomic<int64_t>& start, int64_t nowMs);
double finaleAt(int64_t start, int64_t nowMs);

struct Splash {
    std::vector<uint8_t> base, frame;
    int32_t width = 0, height = 0;
    bool broken = false;
    bool empty() const { return frame.empty(); }
    double scale() const { return width / 600.0; }
};

// Decodes the PNG and draws the first frame; a picture that cannot be
// decoded leaves the buffers empty.
Splash loadSplash(std::string_view png);
// One timer tick; a drawing failure leaves the static picture for good.
void splashTick(Splash& s, int64_t nowMs, int64_t finaleStart);

}  // namespace velicora::launcher
