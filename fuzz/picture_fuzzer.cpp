// The background picture: any bytes saved as "TopSecret.jpg" and loaded the way the window
// loads it end in a picture or in EJPEG, never in a crash, another exception or exit().

#include "fuzz/FuzzSupport.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Jpeg.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::FILE* file = std::fopen("TopSecret.jpg", "wb");
        FUZZ_CHECK(file != nullptr);
        FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
        FUZZ_CHECK(std::fclose(file) == 0);
    }
    TPicture picture;
    try {
        picture.LoadFromFile("TopSecret.jpg");
    } catch (const EJPEG& e) {
        FUZZ_CHECK(e.Message == "JPEG error #" + AnsiString(std::to_string(e.Code)));
        FUZZ_CHECK(picture.GetGraphic() == nullptr);
        return 0;
    }
    FUZZ_CHECK(picture.GetGraphic() != nullptr);
    const TGraphic& graphic = *picture.GetGraphic();
    FUZZ_CHECK(graphic.IsEmpty() == (size == 0));
    FUZZ_CHECK(graphic.GetWidth() == graphic.Image().width());
    FUZZ_CHECK(graphic.GetHeight() == graphic.Image().height());
    // Nothing beyond the decoding limit is ever held.
    FUZZ_CHECK(static_cast<long long>(graphic.GetWidth()) * graphic.GetHeight() <= 100'000'000);
    return 0;
}
