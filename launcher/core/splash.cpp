/*
 * Works out the splash window's size and paints its animation in memory. The PNG is decoded into a
 * base that stays unchanged and a frame that each tick rebuilds from it, inside one small
 * rectangle. Five dots pulse in turn until an atomic start time is set; then they brighten and a
 * line runs through them. If drawing throws, the splash is marked broken and later ticks do
 * nothing.
 */
#include "launcher/core/splash.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace velicora::launcher {
namespace {

// Offsets from the row's middle at (300, 282.2) in a picture 600 wide. The y values alternate, so
// joining neighbours gives the zigzag.
constexpr std::array<std::array<double, 2>, 5> kDots{{{-56, -6}, {-28, 6}, {0, -6}, {28, 6}, {56, -6}}};
constexpr uint8_t kDotBGR[3] = {42, 100, 240};  // #F0642A

double smooth(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3 - 2 * u);
}

// The weight must lie in 0 to 1, or the cast could leave the byte range; callers clamp it first.
// Adding 0.5 before truncating rounds to nearest: mix(0, 255, 0.5) is 128.
uint8_t mix(uint8_t old, double target, double w) {
    return static_cast<uint8_t>(std::trunc(old * (1 - w) + target * w + 0.5));
}

}  // namespace

int splashDpi(int reported) { return reported >= 48 && reported <= 960 ? reported : 96; }

Size splashSize(int dpi, int screenW) {
    Size s{dpi * 600 / 96, dpi * 340 / 96};
    if (screenW < s.w + 40) {
        // The height comes first because it needs the old width. At 96 DPI on a screen 500 wide,
        // 600 × 340 becomes 460 × 260.
        s.h = (screenW - 40) * s.h / s.w;
        s.w = screenW - 40;
    }
    return s;
}

// Half-open box, clipped to the picture. 64 and 14 are the outermost dot offsets (56 and 6) plus 8
// for the radius of 6 and its soft edge. At scale 1 a 600 × 340 picture gives x 226 to 374 and y
// 264 to 300.
Rect animRect(int width, int height, double scale) {
    const double c = scale * 39 / 35;
    return {std::max(0, static_cast<int>(std::trunc(300 * scale - 64 * c)) - 2),
            std::max(0, static_cast<int>(std::trunc(282.2 * scale - 14 * c)) - 2),
            std::min(width, static_cast<int>(std::trunc(300 * scale + 64 * c)) + 3),
            std::min(height, static_cast<int>(std::trunc(282.2 * scale + 14 * c)) + 3)};
}

// Each dot runs the same 1400 ms cycle, 200 ms behind the one before: up from 0.28 to 1 in 392 ms,
// back down by 770 ms, then at rest.
double blinkAlpha(int k, double t) {
    double p = std::fmod(t - 200.0 * k, 1400.0);
    // fmod keeps the sign of its first argument: at t = 0 dot 1 gives -200, which becomes 1200, in
    // the resting part.
    if (p < 0) p += 1400;
    p /= 1400;
    if (p < 0.28) return 0.28 + 0.72 * smooth(p / 0.28);
    if (p < 0.55) return 1 - 0.72 * smooth((p - 0.28) / 0.27);
    return 0.28;
}

// Projects the point onto the line and clamps to the ends, so past an end the distance is to that
// end. A segment without length counts as a point.
double segDist(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double u = len2 == 0 ? 0 : ((px - ax) * dx + (py - ay) * dy) / len2;
    u = std::clamp(u, 0.0, 1.0);
    const double ex = px - (ax + u * dx), ey = py - (ay + u * dy);
    return std::sqrt(ex * ex + ey * ey);
}

void drawAnim(std::span<uint8_t> frame, std::span<const uint8_t> base, int32_t width, int32_t height,
              double scale, double t, double finale) {
    const Rect r = animRect(width, height, scale);
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
    const size_t need = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (frame.size() < need || base.size() < need) throw std::invalid_argument("splash buffer too small");

    const double c = scale * 39 / 35;
    const double cx = 300 * scale, cy = 282.2 * scale;
    std::array<double, 5> dx, dy, a;
    for (int k = 0; k < 5; ++k) {
        dx[k] = cx + kDots[k][0] * c;
        dy[k] = cy + kDots[k][1] * c;
        a[k] = blinkAlpha(k, t);
    }
    if (finale >= 0) {
        const double o = smooth(finale / 120);
        // Starts from the dot's current alpha, so the finale begins without a jump and reaches 1
        // after 120 ms.
        for (double& ak : a) ak = o * (1 - ak) + ak;
    }
    std::array<double, 4> segLen;
    double total = 0;
    for (int m = 0; m < 4; ++m) total += segLen[m] = std::hypot(dx[m + 1] - dx[m], dy[m + 1] - dy[m]);
    // Fast at first, then slowing: about 78% of the path is drawn after 150 ms, all of it after
    // 300 ms. -1 means no line.
    const double drawn = finale >= 0 ? total * (1 - std::pow(1 - std::min(finale / 300, 1.0), 2.2)) : -1;

    const double radius = 6 * c, half = 1.8 * c, reach2 = (radius + 1) * (radius + 1);

    // The drawn parts of the segments, from dot 0 onwards.
    struct Piece {
        double ax, ay, bx, by, minX, maxX, minY, maxY;
    };
    std::array<Piece, 4> piece{};
    int pieces = 0;
    if (drawn > 0) {
        const double pad = half + 0.5;
        double left = drawn;
        for (int m = 0; m < 4 && left > 0; ++m) {
            const double f = std::min(left / segLen[m], 1.0);
            Piece& s = piece[pieces++];
            s.ax = dx[m], s.ay = dy[m];
            s.bx = dx[m] + (dx[m + 1] - dx[m]) * f, s.by = dy[m] + (dy[m + 1] - dy[m]) * f;
            s.minX = std::min(s.ax, s.bx) - pad, s.maxX = std::max(s.ax, s.bx) + pad;
            s.minY = std::min(s.ay, s.by) - pad, s.maxY = std::max(s.ay, s.by) + pad;
            left -= segLen[m];
        }
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int y = r.y0; y < r.y1; ++y) {
        uint8_t* row = frame.data() + y * rowBytes;
        const uint8_t* brow = base.data() + y * rowBytes;
        // Restoring the base wipes the previous tick's drawing; without it the blends would pile
        // up.
        std::memcpy(row + r.x0 * 4, brow + r.x0 * 4, static_cast<size_t>(r.x1 - r.x0) * 4);
        const double py = y + 0.5;
        for (int x = r.x0; x < r.x1; ++x) {
            const double px = x + 0.5;
            uint8_t* p = row + x * 4;
            const uint8_t* b = brow + x * 4;
            if (pieces > 0) {
                double best = INFINITY;
                for (int m = 0; m < pieces; ++m) {
                    const Piece& s = piece[m];
                    // Beyond its box a piece is farther than the line's edge: no coverage.
                    if (px < s.minX || px > s.maxX || py < s.minY || py > s.maxY) continue;
                    // Only the nearest piece counts, so the joint between two pieces is not
                    // blended twice.
                    best = std::min(best, segDist(px, py, s.ax, s.ay, s.bx, s.by));
                }
                double cov = half - best + 0.5;
                if (cov > 0) {
                    cov = std::min(cov, 1.0);
                    for (int i = 0; i < 3; ++i) p[i] = mix(p[i], 255, cov);
                }
            }
            for (int k = 0; k < 5; ++k) {
                const double ex = px - dx[k], ey = py - dy[k], e2 = ex * ex + ey * ey;
                if (e2 >= reach2) continue;  // most pixels: no square root needed
                const double e = std::sqrt(e2);
                if (e >= radius + 1) continue;
                const double q = radius - e + 0.5;
                // A dot that is not yet fully bright must not show the line through it.
                if (drawn > 0 && a[k] < 1 && q > 0) {
                    const double wq = std::min(q, 1.0);
                    for (int i = 0; i < 3; ++i) p[i] = mix(p[i], b[i], wq);
                }
                double w = a[k] * q;
                if (w > 0) {
                    w = std::min(w, 1.0);
                    for (int i = 0; i < 3; ++i) p[i] = mix(p[i], kDotBGR[i], w);
                }
            }
        }
    }
}

// The margins cover truncation and stretching. The result is not clipped to the client area, and
// the picture's sides must not be 0.
Rect tickRect(const Rect& r, int clientW, int clientH, int picW, int picH) {
    const double sx = static_cast<double>(clientW) / picW, sy = static_cast<double>(clientH) / picH;
    return {static_cast<int>(std::trunc(r.x0 * sx)) - 2, static_cast<int>(std::trunc(r.y0 * sy)) - 2,
            static_cast<int>(std::trunc(r.x1 * sx)) + 3, static_cast<int>(std::trunc(r.y1 * sy)) + 3};
}

// Only the first request swaps the 0 and returns true; later ones leave the start time alone. The
// added 1 keeps a request at time 0 distinct from none.
bool requestFinale(std::atomic<int64_t>& start, int64_t nowMs) {
    int64_t expected = 0;
    return start.compare_exchange_strong(expected, nowMs + 1);
}

double finaleAt(int64_t start, int64_t nowMs) {
    return start < 1 ? -1.0 : static_cast<double>(nowMs - (start - 1));
}

Splash loadSplash(std::string_view png) {
    Splash s;
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                        static_cast<int>(png.size()), &w, &h, &n, 4);
    if (!px) return s;
    s.width = w;
    s.height = h;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    s.base.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        // stb_image delivers red first, while these buffers hold blue first.
        s.base[i * 4 + 0] = px[i * 4 + 2];
        s.base[i * 4 + 1] = px[i * 4 + 1];
        s.base[i * 4 + 2] = px[i * 4 + 0];
        s.base[i * 4 + 3] = 255;
    }
    stbi_image_free(px);
    s.frame = s.base;
    try {
        drawAnim(s.frame, s.base, s.width, s.height, s.scale(), 0, -1);
    } catch (...) {
        s.broken = true;
        s.frame = s.base;
    }
    return s;
}

void splashTick(Splash& s, int64_t nowMs, int64_t finaleStart) {
    if (s.broken || s.empty()) return;
    try {
        drawAnim(s.frame, s.base, s.width, s.height, s.scale(), static_cast<double>(nowMs),
                 finaleAt(finaleStart, nowMs));
    } catch (...) {
        s.broken = true;
        std::copy_n(s.base.begin(), std::min(s.base.size(), s.frame.size()), s.frame.begin());
    }
}

}  // namespace velicora::launcher
