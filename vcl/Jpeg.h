#pragma once
// JPEG pictures, decoded through libjpeg's 6b interface.

#include "vcl/core/SysUtils.h"

#include <QImage>

#include <cstddef>
#include <string_view>

// A decoder error: "JPEG error #%d" with libjpeg's message number.
class EJPEG : public Exception {
public:
    explicit EJPEG(int code);
    int Code;
};

class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual void LoadFromFile(const AnsiString& fileName) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual bool IsEmpty() const = 0;
    // The picture as drawn; null when there is nothing to draw.
    virtual const QImage& Image() const = 0;
};

class TJPEGImage : public TGraphic {
public:
    // The longest file read as a picture: far above what 100 megapixels take as a JPEG.
    static constexpr std::size_t MaxFileSize = std::size_t{256} << 20;

    // Reads the whole file (EFOpenError "Cannot open file \"%s\". %s" with the full path;
    // only a regular file of at most MaxFileSize bytes, see ReadFileBytes) and decodes it. A header
    // the decoder rejects raises EJPEG, and so does one claiming more than 100 megapixels
    // (JERR_IMAGE_TOO_BIG); damaged image data after a good header keeps the rows decoded so far.
    // An empty file gives an empty picture.
    void LoadFromFile(const AnsiString& fileName) override;
    void LoadFromBytes(std::string_view bytes);

    int GetWidth() const override { return image_.width(); }
    int GetHeight() const override { return image_.height(); }
    bool IsEmpty() const override { return image_.isNull(); }
    const QImage& Image() const override { return image_; }

private:
    QImage image_;
};
