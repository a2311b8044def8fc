// Draws the window's background picture, a classified-file cover with a "TOP SECRET"
// stamp, and writes it as a JPEG with libjpeg's compressor.
//   make_background OUT.jpg

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {

constexpr int kWidth = 805;
constexpr int kHeight = 420;

// A 5 x 7 pixel font for the few letters drawn; each row is five bits, high bit left.
struct Glyph {
    char c;
    unsigned char rows[7];
};
constexpr Glyph kFont[] = {
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
};

// Whether the text's pixel at (x, y) is set; cells are 6 x 8 with a blank column and row.
bool TextPixel(const char* text, int x, int y) {
    if (x < 0 || y < 0 || y >= 7)
        return false;
    const int index = x / 6, column = x % 6;
    if (index >= static_cast<int>(std::strlen(text)) || column == 5)
        return false;
    for (const Glyph& g : kFont)
        if (g.c == text[index])
            return (g.rows[y] >> (4 - column)) & 1;
    return false;
}

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The stamp in its own frame: a double border round "TOP SECRET", 12 pixels a font pixel.
bool StampPixel(double u, double v) {
    constexpr double scale = 7, width = 59 * scale + 48, height = 7 * scale + 48;
    if (u < 0 || v < 0 || u >= width || v >= height)
        return false;
    const double edge = std::fmin(std::fmin(u, width - u), std::fmin(v, height - v));
    if (edge < 5 || (edge >= 9 && edge < 11))
        return true;
    return TextPixel("TOP SECRET", static_cast<int>(std::floor((u - 24) / scale)),
                     static_cast<int>(std::floor((v - 24) / scale)));
}

Rgb Pixel(int x, int y) {
    // Manila paper, darker towards the edges, with faint ruled lines.
    const Rgb paper{226, 208, 160}, shade{186, 160, 104};
    const double dx = (x - kWidth / 2.0) / (kWidth / 2.0),
                 dy = (y - kHeight / 2.0) / (kHeight / 2.0);
    Rgb c = Mix(paper, shade, std::fmin(1.0, 0.35 * (dx * dx + dy * dy)));
    if (y % 24 == 23)
        c = Mix(c, Rgb{150, 130, 90}, 0.35);
    // A watermark of bits across the sheet.
    const int row = y / 32, bitsY = y % 32 - 12;
    const char* bits = (row % 2) ? "0110 1011 0100" : "1001 0110 1110";
    const int shift = (row * 37) % 78;
    const int bx = ((x + shift) % 156) / 2;
    if (bx / 6 < 14 && bits[(bx / 6) % 14] != ' ') {
        const char digit[2] = {bits[(bx / 6) % 14], 0};
        if (TextPixel(digit, bx % 6, bitsY / 2 + (bitsY < 0 ? -1 : 0)))
            c = Mix(c, Rgb{160, 140, 96}, 0.3);
    }
    // The red stamp, turned a little, in the free corner below the radio buttons.
    constexpr double angle = -0.12, originX = 34, originY = 300;
    double cover = 0;
    for (int sy = 0; sy < 3; ++sy)
        for (int sx = 0; sx < 3; ++sx) {
            const double px = x + (sx + 0.5) / 3 - originX, py = y + (sy + 0.5) / 3 - originY;
            const double u = px * std::cos(angle) - py * std::sin(angle);
            const double v = px * std::sin(angle) + py * std::cos(angle) + 40;
            cover += StampPixel(u * 1.0, v) ? 1 : 0;
        }
    // Worn ink: a little of the paper shows through.
    const double wear = 0.78 + 0.12 * std::sin(x * 0.7) * std::cos(y * 1.3);
    return Mix(c, Rgb{178, 30, 36}, cover / 9 * wear);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_background OUT.jpg\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 88, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t{kWidth} * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = Pixel(x, y);
            const auto at = static_cast<std::size_t>(x) * 3;
            row[at] = static_cast<JSAMPLE>(std::lround(c.r));
            row[at + 1] = static_cast<JSAMPLE>(std::lround(c.g));
            row[at + 2] = static_cast<JSAMPLE>(std::lround(c.b));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0 ? 0 : 1;
}
