// Build-time helper for the launcher's pictures:
//   imgtool rgb IN.png OUT.png        writes the picture as 8-bit RGB
//   imgtool ico OUT.ico IN.png...     packs square pictures into an icon file
// Icon entries up to 64 pixels are 32-bit bitmaps, larger ones stay PNG.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

// A file that cannot be opened gives an empty vector, which the decoder in ico then rejects.
std::vector<uint8_t> slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first, as icon files require: 0x1234 is stored as 34 12.
void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

int rgb(const char* in, const char* out) {
    int w, h, n;
    // Asking for 3 channels makes the decoder drop any alpha, so rows are w * 3 bytes without
    // padding.
    stbi_uc* px = stbi_load(in, &w, &h, &n, 3);
    if (!px) {
        std::fprintf(stderr, "imgtool: cannot read %s\n", in);
        return 1;
    }
    const int ok = stbi_write_png(out, w, h, 3, px, w * 3);
    stbi_image_free(px);
    return ok ? 0 : 1;
}

// A bitmap icon image: header, bottom-up BGRA rows, then an all-zero AND mask.
std::vector<uint8_t> dib(const stbi_uc* px, int w, int h) {
    std::vector<uint8_t> v;
    put32(v, 40);
    put32(v, static_cast<uint32_t>(w));
    // The height counts the colour rows and the mask rows together, so a 32-pixel icon stores 64.
    put32(v, static_cast<uint32_t>(h * 2));
    put16(v, 1);
    put16(v, 32);
    for (int i = 0; i < 6; ++i) put32(v, 0);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const stbi_uc* p = px + (y * w + x) * 4;
            v.insert(v.end(), {p[2], p[1], p[0], p[3]});
        }
    // One bit per pixel, rows padded to four bytes: a width of 48 gives 79 / 32 = 2 words, 8
    // bytes. The zero mask leaves transparency to the alpha bytes.
    const int maskRow = ((w + 31) / 32) * 4;
    v.insert(v.end(), static_cast<size_t>(maskRow * h), 0);
    return v;
}

int ico(const char* out, int count, char** ins) {
    std::vector<std::vector<uint8_t>> images;
    std::vector<int> sizes;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> file = slurp(ins[i]);
        int w, h, n;
        stbi_uc* px = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
        // px is tested first because w and h mean nothing when decoding failed.
        if (!px || w != h || w > 256) {
            std::fprintf(stderr, "imgtool: %s is not a square picture of at most 256 pixels\n", ins[i]);
            return 1;
        }
        // Larger pictures go in as their original file bytes; they are decoded only for the checks
        // above.
        images.push_back(w <= 64 ? dib(px, w, h) : file);
        sizes.push_back(w);
        stbi_image_free(px);
    }
    std::vector<uint8_t> v;
    put16(v, 0);
    put16(v, 1);
    put16(v, static_cast<uint32_t>(count));
    // Picture data starts after the 6-byte header and one 16-byte entry per picture, so at 54 for
    // three pictures.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(count);
    for (int i = 0; i < count; ++i) {
        // Width and height have one byte each; zero stands for 256.
        v.push_back(sizes[i] == 256 ? 0 : static_cast<uint8_t>(sizes[i]));
        v.push_back(sizes[i] == 256 ? 0 : static_cast<uint8_t>(sizes[i]));
        v.push_back(0);
        v.push_back(0);
        put16(v, 1);
        put16(v, 32);
        put32(v, static_cast<uint32_t>(images[i].size()));
        put32(v, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    // Must follow the order of the entries, whose offsets were added up that way.
    for (const auto& img : images) v.insert(v.end(), img.begin(), img.end());
    std::ofstream o(out, std::ios::binary);
    o.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
    return o ? 0 : 1;
}

}  // namespace

// Returns 2 for wrong usage and 1 when a picture fails. The ico mode needs at least one input.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "rgb" && argc == 4) return rgb(argv[2], argv[3]);
    if (mode == "ico" && argc >= 4) return ico(argv[2], argc - 3, argv + 3);
    std::fprintf(stderr, "usage: imgtool rgb IN.png OUT.png | imgtool ico OUT.ico IN.png...\n");
    return 2;
}
