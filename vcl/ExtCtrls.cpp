/*
 * TPicture picks a graphic class from the file's extension, loads it, and then calls OnChange.
 * TImage owns its TPicture and wires OnChange to repaint its ImageWidget. That widget keeps only a
 * raw pointer to the same picture and reads its graphic on each paint.
 */
#include "vcl/ExtCtrls.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cctype>

namespace {

// Draws the picture at its own size from the top left; the widget's edges cut it off.
class ImageWidget final : public QWidget {
public:
    explicit ImageWidget(const TPicture* picture) : picture_(picture) {
        // Clicks pass through to whatever lies beneath the image.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TGraphic* graphic = picture_->GetGraphic();
        // Nothing is drawn until a non-empty graphic is loaded.
        if (!graphic || graphic->IsEmpty())
            return;
        QPainter painter(this);
        painter.drawImage(0, 0, graphic->Image());
    }

private:
    const TPicture* picture_;
};

} // namespace

void TPicture::LoadFromFile(const AnsiString& fileName) {
    const std::string& name = fileName.str();
    const auto dot = name.find_last_of('.');
    const auto slash = name.find_last_of('/');
    std::string extension;
    // A dot only counts after the last slash, so "a.b/photo" has no extension and throws with
    // "()", while "x/P.JPG" gives "JPG", lowered to "jpg".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        extension = name.substr(dot + 1);
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::unique_ptr<TGraphic> graphic;
    if (lower == "jpg" || lower == "jpeg")
        graphic = std::make_unique<TJPEGImage>();
    else
        throw EInvalidGraphic("Unknown picture file extension (." + AnsiString(extension) + ")");
    graphic->LoadFromFile(fileName);
    // A failed load throws before this line and keeps the previous graphic.
    graphic_ = std::move(graphic);
    if (OnChange)
        OnChange();
}

TImage::TImage(TComponent* AOwner) : TImage(AOwner, new TPicture) {}

TImage::TImage(TComponent* AOwner, TPicture* picture)
    : TControl(AOwner, new ImageWidget(picture), 105, 105), Picture(picture) {
    // Each load schedules a repaint of this image's widget.
    Picture->OnChange = [this] { Widget()->update(); };
}

TImage::~TImage() {
    // The image owns its picture, whichever constructor supplied it.
    delete Picture;
}
