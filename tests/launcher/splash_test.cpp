// The splash window's arithmetic and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "launcher/core/splash.hpp"

namespace velicora::launcher {
namespace {

TEST(SplashWindow, sizeFromDpiAndScreen) {
    struct Case {
        int reportedDpi, screenW;
        Size want;
    };
    // Each width is the smaller of 600 × dpi / 96 and the screen width less 40, and the height
    // follows as width × 340 / 600, rounded down. At 960 dpi that is min(6000, 1880) = 1880 and
    // 1065.3, so 1065. Readings of 0, 30 and 1000 are treated as 96 dpi, while 48 and 960 are
    // still taken as they are.
    const std::vector<Case> cases = {
        {96, 1920, {600, 340}},  {144, 1920, {900, 510}}, {30, 1920, {600, 340}},   {1000, 1920, {600, 340}},
        {0, 1920, {600, 340}},   {48, 1920, {300, 170}},  {960, 1920, {1880, 1065}}, {96, 500, {460, 260}},
        {144, 800, {760, 430}},  {96, 640, {600, 340}},   {96, 639, {599, 339}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.reportedDpi << " dpi, screen " << c.screenW);
        const Size s = splashSize(splashDpi(c.reportedDpi), c.screenW);
        EXPECT_EQ(s.w, c.want.w);
        EXPECT_EQ(s.h, c.want.h);
    }
}

// A Rect holds left, top, right and bottom, with right and bottom just outside the area. Its
// margin does not grow with the scale: the width is 148 at scale 1 but 290, not 296, at scale 2.
TEST(SplashWindow, animatedRectangle) {
    EXPECT_EQ(animRect(1200, 680, 2), (Rect{455, 531, 745, 598}));  // 290 × 67
    EXPECT_EQ(animRect(600, 340, 1), (Rect{226, 264, 374, 300}));
    EXPECT_EQ(animRect(300, 290, 1), (Rect{226, 264, 300, 290}));  // clipped to the picture
    EXPECT_EQ(animRect(6, 4, 0.01), (Rect{0, 0, 6, 4}));
    // Repainting a 1200 × 680 picture stretched onto a 600 × 340 window.
    EXPECT_EQ(tickRect(animRect(1200, 680, 2), 600, 340, 1200, 680), (Rect{225, 263, 375, 302}));
    // At equal sizes the repainted area begins 2 pixels before the drawn one and ends 3 after it:
    // 455 − 2 = 453, 745 + 3 = 748. The halved case above has the same margins after rounding
    // down: 227.5 gives 227 and then 225, 372.5 gives 372 and then 375.
    EXPECT_EQ(tickRect(animRect(1200, 680, 2), 1200, 680, 1200, 680), (Rect{453, 529, 748, 601}));
}

// Each dot repeats every 1400 ms and starts 200 ms after the one before. It rises for 392 ms from
// 0.28 to 1, falls until 770 ms, then rests at 0.28 for the remaining 630 ms.
TEST(SplashDots, blinking) {
    EXPECT_DOUBLE_EQ(blinkAlpha(0, 0), 0.28);
    EXPECT_GT(blinkAlpha(0, 33), 0.28);  // dot 0 starts rising at once
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const double peak = 392 + 200 * k;  // 392, 592, ..., 1192 ms
        // The peak is a single instant, so one millisecond to either side must already be dimmer.
        EXPECT_DOUBLE_EQ(blinkAlpha(k, peak), 1.0);
        EXPECT_LT(blinkAlpha(k, peak - 1), 1.0);
        EXPECT_LT(blinkAlpha(k, peak + 1), 1.0);
        EXPECT_GT(blinkAlpha(k, 200 * k + 769), 0.28);
        EXPECT_DOUBLE_EQ(blinkAlpha(k, 200 * k + 770), 0.28);  // resting again
        EXPECT_DOUBLE_EQ(blinkAlpha(k, peak + 1400), 1.0);     // every 1400 ms
    }
    // Negative times matter because dot k works from t − 200k: dot 4 at t = 0 is at −800 ms, and a
    // plain remainder would stay negative there. The range spans more than four periods.
    for (int t = -3000; t < 3000; t += 7)
        for (int k = 0; k < 5; ++k) {
            const double a = blinkAlpha(k, t);
            ASSERT_GE(a, 0.28);
            ASSERT_LE(a, 1.0);
        }
}

TEST(SplashDots, segmentDistance) {
    EXPECT_DOUBLE_EQ(segDist(5, 3, 0, 0, 10, 0), 3);  // beside the middle
    // The nearest point is clamped to the end (10, 0), which leaves offsets of 3 and 4 and so a
    // distance of 5.
    EXPECT_DOUBLE_EQ(segDist(13, 4, 0, 0, 10, 0), 5);  // past the end: to B
    EXPECT_DOUBLE_EQ(segDist(-3, -4, 0, 0, 10, 0), 5);  // before the start: to A
    EXPECT_DOUBLE_EQ(segDist(4, 0, 0, 0, 10, 0), 0);
    // With A equal to B the squared length is 0, so projecting onto the segment would divide by
    // zero; the distance to the point itself is expected.
    EXPECT_DOUBLE_EQ(segDist(3, 4, 0, 0, 0, 0), 5);  // a point-sized segment
}

TEST(SplashDots, finaleIsRequestedOnce) {
    std::atomic<int64_t> start{0};
    EXPECT_DOUBLE_EQ(finaleAt(start.load(), 1000), -1);
    EXPECT_TRUE(requestFinale(start, 100));
    EXPECT_FALSE(requestFinale(start, 500));
    // The stored value is the time plus 1, because 0 is kept for "not requested"; a request at
    // time 0 would otherwise be lost. Elapsed time takes the 1 off again: 400 − (101 − 1) = 300.
    // The refused second request leaves the first start in place.
    EXPECT_EQ(start.load(), 101);
    EXPECT_DOUBLE_EQ(finaleAt(start.load(), 400), 300);
    EXPECT_DOUBLE_EQ(finaleAt(start.load(), 100), 0);
}

// A dark picture with a little texture, so that a misplaced copy shows.
struct Picture {
    int32_t w, h;
    // base stays as built, while frame is what drawAnim writes into; both hold four bytes per
    // pixel, row after row.
    std::vector<uint8_t> base, frame;
    Picture(int32_t w_, int32_t h_) : w(w_), h(h_), base(static_cast<size_t>(w_) * h_ * 4) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &base[(static_cast<size_t>(y) * w + x) * 4];
                // Bytes run blue, green, red, alpha. Blue varies from 34 to 49 across a row and
                // green from 26 to 33 down the rows, so a copy shifted by a pixel differs.
                p[0] = static_cast<uint8_t>(0x22 + x % 16);
                p[1] = static_cast<uint8_t>(0x1a + y % 8);
                p[2] = 0x0f;
                p[3] = 255;
            }
        frame = base;
    }
    double scale() const { return w / 600.0; }
    void draw(double t, double finale) { drawAnim(frame, base, w, h, scale(), t, finale); }
    // Fractions are cut off, so 475.2 reads column 475. The point must lie inside the picture,
    // since the index is not checked.
    const uint8_t* at(double x, double y) const {
        return &frame[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4];
    }
    const uint8_t* baseAt(int x, int y) const { return &base[(static_cast<size_t>(y) * w + x) * 4]; }
    uint64_t checksum() const {
        // Each byte is XORed in and the sum multiplied, wrapping at 64 bits, so byte order counts.
        // This local h hides the picture's height. Changing either constant invalidates every sum
        // in goldenFrames.
        uint64_t h = 1469598103934665603ull;
        for (uint8_t b : frame) h = (h ^ b) * 1099511628211ull;
        return h;
    }
    // Centre of dot k and a point a fraction f of the way from dot m to dot m + 1.
    std::pair<double, double> dot(int k) const {
        static constexpr double xs[] = {-56, -28, 0, 28, 56}, ys[] = {-6, 6, -6, 6, -6};
        // Offsets are in drawing units around the centre (300, 282.2) of a picture 600 wide. At
        // scale 2, c is about 2.229, so dot 0 lies at 600 − 124.8 = 475.2 and 564.4 − 13.4 =
        // 551.0.
        const double c = scale() * 39 / 35;
        return {300 * scale() + xs[k] * c, 282.2 * scale() + ys[k] * c};
    }
    // m may be at most 3, because the far end is dot m + 1 and there are five dots.
    std::pair<double, double> along(int m, double f) const {
        auto [ax, ay] = dot(m);
        auto [bx, by] = dot(m + 1);
        return {ax + (bx - ax) * f, ay + (by - ay) * f};
    }
};

bool isWhite(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
// This is the dots' full orange in blue, green, red order; a blend with the background does not
// match.
bool isDot(const uint8_t* p) { return p[0] == 42 && p[1] == 100 && p[2] == 240; }

TEST(SplashDraw, onlyTheAnimatedRectangleIsTouched) {
    Picture pic(1200, 680);
    // The filler differs from the picture in all four bytes, alpha included, so any write outside
    // the rectangle shows.
    std::fill(pic.frame.begin(), pic.frame.end(), 0xA5);
    pic.draw(500, -1);
    const Rect r = animRect(pic.w, pic.h, 2);
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
            const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
            const uint8_t* p = pic.at(x, y);
            if (!inside) ASSERT_TRUE(p[0] == 0xA5 && p[1] == 0xA5 && p[2] == 0xA5 && p[3] == 0xA5) << x << "," << y;
            else ASSERT_EQ(p[3], 255);
        }
    // Inside, away from the dots, the picture is restored from the base.
    EXPECT_EQ(std::memcmp(pic.at(r.x0, r.y0), pic.baseAt(r.x0, r.y0), 4), 0);
    // The right and bottom edges are exclusive, so this is the last pixel inside.
    EXPECT_EQ(std::memcmp(pic.at(r.x1 - 1, r.y1 - 1), pic.baseAt(r.x1 - 1, r.y1 - 1), 4), 0);
}

// The centre keeps its full colour even at the resting brightness, and also when the finished
// white line runs through it, so the dots must be drawn over the line.
TEST(SplashDraw, dotCentresAreSolidAtAnyBrightness) {
    for (double scale : {1.0, 2.0}) {
        Picture pic(static_cast<int32_t>(600 * scale), static_cast<int32_t>(340 * scale));
        for (double t : {0.0, 200.0, 392.0, 1000.0}) {
            for (double finale : {-1.0, 20.0, 300.0}) {
                pic.draw(t, finale);
                for (int k = 0; k < 5; ++k) {
                    auto [x, y] = pic.dot(k);
                    EXPECT_TRUE(isDot(pic.at(x, y))) << "scale " << scale << " t " << t << " dot " << k;
                }
            }
        }
    }
}

TEST(SplashDraw, noWhitePixelWithoutTheFinale) {
    Picture pic(1200, 680);
    const Rect r = animRect(pic.w, pic.h, 2);
    // Covers two full blinking periods in steps of 33 ms.
    for (int t = 0; t <= 2800; t += 33) {
        pic.draw(t, -1);
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) {
                // Blends of the dark picture and the orange dots never get bluer than either.
                ASSERT_LE(pic.at(x, y)[0], std::max<int>(pic.baseAt(x, y)[0], 42)) << t << ": " << x << "," << y;
            }
    }
}

TEST(SplashDraw, zigzagGrowsDuringTheFinale) {
    Picture pic(1200, 680);
    auto whiteAlong = [&](int m, double f) {
        auto [x, y] = pic.along(m, f);
        return isWhite(pic.at(x, y));
    };
    pic.draw(5000, 0);  // the line has no length yet
    for (int m = 0; m < 4; ++m) EXPECT_FALSE(whiteAlong(m, 0.5));
    pic.draw(5000, 150);  // 1 − 0.5^2.2 ≈ 78 %: three segments, the fourth hidden in its dot
    for (int m = 0; m < 3; ++m) EXPECT_TRUE(whiteAlong(m, 0.5)) << m;
    EXPECT_FALSE(whiteAlong(3, 0.35));
    // The four segments are equally long, so 0.89 × 4 = 3.56: the fourth is drawn to 0.56 of its
    // length, past 0.35 but short of 0.75.
    pic.draw(5000, 190);  // ≈ 89 %: the fourth segment half drawn
    EXPECT_TRUE(whiteAlong(3, 0.35));
    EXPECT_FALSE(whiteAlong(3, 0.75));
    // Growth ends at 300 ms, and the line must then stay complete.
    for (double finale : {300.0, 440.0}) {
        pic.draw(5000, finale);  // the whole zigzag
        for (int m = 0; m < 4; ++m)
            for (double f : {0.35, 0.5, 0.65}) EXPECT_TRUE(whiteAlong(m, f)) << finale << " " << m << " " << f;
    }
}

// A frame with the finale is drawn first and must leave no trace, which holds only if each call
// starts again from base.
TEST(SplashDraw, framesDoNotAccumulate) {
    Picture a(1200, 680), b(1200, 680);
    a.draw(392, 200);
    a.draw(1000, -1);
    b.draw(1000, -1);
    EXPECT_EQ(a.frame, b.frame);
}

// The sums also depend on the texture and the checksum in Picture, so changing those requires new
// values too.
TEST(SplashDraw, goldenFrames) {
    struct Case {
        int32_t w, h;
        double t, finale;
        uint64_t sum;
    };
    // Checksums of frames checked by eye once; a change in the drawing shows here.
    const std::vector<Case> cases = {
        {1200, 680, 0, -1, 4202053861302397410ull},     {1200, 680, 392, -1, 16556440406010128716ull},
        {1200, 680, 1000, -1, 12047246636244228045ull}, {1200, 680, 5000, 60, 3807187016272690488ull},
        {1200, 680, 5000, 150, 11770296172114823553ull}, {1200, 680, 5000, 300, 18221501688035850168ull},
        {600, 340, 777, -1, 2803249962180840847ull},    {600, 340, 777, 440, 3713842499641688486ull},
    };
    for (const auto& c : cases) {
        Picture pic(c.w, c.h);
        pic.draw(c.t, c.finale);
        EXPECT_EQ(pic.checksum(), c.sum) << c.w << "x" << c.h << " t " << c.t << " finale " << c.finale;
    }
}

TEST(SplashDraw, smallBuffersAreRefused) {
    Picture pic(1200, 680);
    // One pixel short is enough for refusal, whichever of the two buffers it is.
    std::vector<uint8_t> small(pic.frame.size() - 4);
    EXPECT_THROW(drawAnim(small, pic.base, pic.w, pic.h, 2, 0, -1), std::invalid_argument);
    EXPECT_THROW(drawAnim(pic.frame, small, pic.w, pic.h, 2, 0, -1), std::invalid_argument);
    EXPECT_NO_THROW(drawAnim({}, {}, 0, 0, 0, 0, -1));  // nothing to draw
}

// Binary mode matters because a PNG signature contains line-end bytes that text mode may
// translate. A file that cannot be opened gives an empty string, which callers test for.
std::string slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SplashPicture, theShippedPictureLoads) {
    const std::string png = slurp(VELICORA_SPLASH_PNG);
    ASSERT_FALSE(png.empty());
    Splash s = loadSplash(png);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.width, 1200);
    EXPECT_EQ(s.height, 680);
    EXPECT_DOUBLE_EQ(s.scale(), 2);
    EXPECT_FALSE(s.broken);
    ASSERT_EQ(s.base.size(), 1200u * 680u * 4u);
    for (size_t i = 3; i < s.base.size(); i += 4) ASSERT_EQ(s.base[i], 255);
    // The first frame is the picture with the dots of t = 0, and differs only where they are.
    std::vector<uint8_t> want = s.base;
    drawAnim(want, s.base, 1200, 680, 2, 0, -1);
    EXPECT_EQ(s.frame, want);
    EXPECT_NE(s.frame, s.base);
}

TEST(SplashPicture, undecodablePictureLeavesNothingToPaint) {
    // The second input has a valid PNG signature but no chunks after it, so the failure comes
    // later than for the empty one.
    for (const std::string& png : {std::string(), std::string("\x89PNG\r\n\x1a\n garbage", 16)}) {
        Splash s = loadSplash(png);
        EXPECT_TRUE(s.empty());
        splashTick(s, 100, 0);  // does nothing, and does not fail
        EXPECT_TRUE(s.empty());
    }
}

TEST(SplashPicture, drawingFailureKeepsTheStaticPicture) {
    Splash s = loadSplash(slurp(VELICORA_SPLASH_PNG));
    ASSERT_FALSE(s.empty());
    splashTick(s, 392, 0);
    // A base of 64 bytes is too small for the picture, so drawing throws, as in
    // smallBuffersAreRefused; the tick must catch that, set broken and put the plain picture back.
    s.base.resize(64);  // drawing now fails
    splashTick(s, 500, 0);
    EXPECT_TRUE(s.broken);
    // Only the 64 bytes left in base can be compared, which is the first 16 pixels.
    EXPECT_TRUE(std::equal(s.base.begin(), s.base.end(), s.frame.begin()));
    const auto frozen = s.frame;
    splashTick(s, 600, 0);
    EXPECT_EQ(s.frame, frozen);
}

}  // namespace
}  // namespace velicora::launcher
