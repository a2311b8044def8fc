#include "vcl/Jpeg.h"

#include <QFile>

#include <csetjmp>
#include <string>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace {

// libjpeg's default error handler calls exit(): ours jumps back to the call that failed,
// which turns the message number into EJPEG. Only plain data lives between the setjmp
// and libjpeg, so the jump skips no destructor.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void OutputMessage(j_common_ptr) {}
// Warnings (corrupt data, a premature end) are not reported: decoding goes on.
void EmitMessage(j_common_ptr, int) {}

// The whole file is in memory; a premature end gets a fake end-of-image marker, as
// libjpeg's own sources do.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr cinfo) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}
void SkipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    while (count > static_cast<long>(cinfo->src->bytes_in_buffer)) {
        count -= static_cast<long>(cinfo->src->bytes_in_buffer);
        FillInput(cinfo);
    }
    cinfo->src->next_input_byte += count;
    cinfo->src->bytes_in_buffer -= static_cast<std::size_t>(count);
}
void TermSource(j_decompress_ptr) {}

struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    jpeg_source_mgr source;
    bool created = false;

    ~Decoder() {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

// 0 when the header was read, else libjpeg's message number.
int ReadHeader(Decoder& d, const unsigned char* data, std::size_t size) {
    d.cinfo.err = jpeg_std_error(&d.error.pub);
    d.error.pub.error_exit = ErrorExit;
    d.error.pub.output_message = OutputMessage;
    d.error.pub.emit_message = EmitMessage;
    if (setjmp(d.error.jump))
        return d.error.pub.msg_code;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.source.init_source = InitSource;
    d.source.fill_input_buffer = FillInput;
    d.source.skip_input_data = SkipInput;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = TermSource;
    d.source.next_input_byte = data;
    d.source.bytes_in_buffer = size;
    d.cinfo.src = &d.source;
    jpeg_read_header(&d.cinfo, TRUE);
    // The 6b interface converts only to its own colour space or RGB.
    switch (d.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        d.cinfo.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        d.cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        d.cinfo.out_color_space = JCS_RGB;
        break;
    }
    return 0;
}

struct Target {
    unsigned char* bits; // the picture, 32 bits a pixel
    std::size_t bytesPerLine;
    unsigned char* row; // one decoded row
    unsigned width, height;
    unsigned rowsDone;
};

void StoreRow(const jpeg_decompress_struct& cinfo, Target& t) {
    auto* out = reinterpret_cast<quint32*>(t.bits + t.rowsDone * t.bytesPerLine);
    const unsigned char* p = t.row;
    for (unsigned x = 0; x < t.width; ++x) {
        unsigned r, g, b;
        if (cinfo.out_color_space == JCS_GRAYSCALE) {
            r = g = b = p[x];
        } else if (cinfo.out_color_space == JCS_CMYK) {
            // Adobe writes CMYK inverted.
            const unsigned char* q = p + std::size_t{4} * x;
            r = q[0] * q[3] / 255;
            g = q[1] * q[3] / 255;
            b = q[2] * q[3] / 255;
        } else {
            const unsigned char* q = p + std::size_t{3} * x;
            r = q[0];
            g = q[1];
            b = q[2];
        }
        out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
}

// Decodes the rows into `t`; 0 when all went well, else libjpeg's message number with
// t.rowsDone rows stored.
int DecodeRows(Decoder& d, Target& t) {
    if (setjmp(d.error.jump))
        return d.error.pub.msg_code;
    jpeg_start_decompress(&d.cinfo);
    while (d.cinfo.output_scanline < d.cinfo.output_height && t.rowsDone < t.height) {
        JSAMPROW rows[1] = {t.row};
        if (jpeg_read_scanlines(&d.cinfo, rows, 1) != 1)
            break;
        StoreRow(d.cinfo, t);
        ++t.rowsDone;
    }
    jpeg_finish_decompress(&d.cinfo);
    return 0;
}

constexpr unsigned long long kMaxPixels = 100'000'000;

} // namespace

EJPEG::EJPEG(int code) : Exception("JPEG error #" + AnsiString(std::to_string(code))), Code(code) {}

void TJPEGImage::LoadFromFile(const AnsiString& fileName) {
    LoadFromBytes(ReadWholeFile(fileName, MaxFileSize));
}

void TJPEGImage::LoadFromBytes(std::string_view bytes) {
    if (bytes.empty()) {
        image_ = QImage();
        return;
    }
    Decoder d;
    if (const int code =
            ReadHeader(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
        throw EJPEG(code);
    const unsigned width = d.cinfo.image_width, height = d.cinfo.image_height;
    // The picture is held at 4 bytes a pixel: a header may claim up to 65500 x 65500 (17 GB),
    // so anything above 100 megapixels (10000 x 10000) is refused before any allocation.
    if (static_cast<unsigned long long>(width) * height > kMaxPixels)
        throw EJPEG(JERR_IMAGE_TOO_BIG);
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    if (image.isNull())
        throw EOutOfMemory();
    // Rows that cannot be decoded stay transparent and show the form beneath.
    image.fill(Qt::transparent);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
    Target target{
        image.bits(), static_cast<std::size_t>(image.bytesPerLine()), row.data(), width, height, 0};
    DecodeRows(d, target);
    image_ = std::move(image);
}
