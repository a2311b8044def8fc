#pragma once
// The image control and its picture.

#include "vcl/Controls.h"
#include "vcl/Jpeg.h"

#include <memory>

// A picture file whose extension names no graphic class.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

class TPicture {
public:
    // Chooses the graphic class by the name's extension ("jpg", "jpeg": TJPEGImage) and
    // loads the file; on failure the picture keeps what it held.
    void LoadFromFile(const AnsiString& fileName);

    TGraphic* GetGraphic() const { return graphic_.get(); }
    int GetWidth() const { return graphic_ ? graphic_->GetWidth() : 0; }
    int GetHeight() const { return graphic_ ? graphic_->GetHeight() : 0; }

    std::function<void()> OnChange;

private:
    std::unique_ptr<TGraphic> graphic_;
};

// Draws its picture at its natural size from the top left, cut at the control's edges.
class TImage : public TControl {
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;

    TPicture* Picture; // owned

private:
    TImage(TComponent* AOwner, TPicture* picture);
};
