/*
 * Checks that UIImage turns PNG files under the device root into straight 8-bit RGBA pixels, and
 * refuses files it should not read. writePNG uses libpng to build each test picture from a
 * PNGFile's raw samples, so every colour type, low and high bit depths and Adam7 can be covered.
 * appendChunk and headerOnlyPNG assemble files by hand, with headers that declare sizes no data
 * backs. The ImageFiles fixture points DeviceRoot at a fresh temporary folder, writes each file at
 * its host path and loads it by the path the device sees. Loading reads and checks the file; its
 * pixels are decoded only when rgba() is first called.
 */
#include <Foundation/DeviceRoot.h>
#include <UIKit/UIKit.h>

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// What the test asks libpng to write: rows of raw samples in the file's own format.
struct PNGFile {
    int width;
    int height;
    int colorType;
    // As in the PNG header; below 8, several samples share a byte, so the two-bit palette case
    // packs its three indices into one byte.
    int bitDepth;
    // Chooses Adam7 over plain rows when writing.
    bool interlaced;
    std::vector<uint8_t> samples; // rows packed back to back, as libpng expects them
    // Left empty, no PLTE chunk is written.
    std::vector<png_color> palette;
    // One alpha per palette entry from the first; under the PNG rules, entries past its end stay
    // opaque, which is why index 2 reads back with alpha 255.
    std::vector<uint8_t> paletteAlpha; // tRNS
};

// Returns true only when libpng got through header, rows and end without jumping back on an error;
// the file is closed on either path.
bool writePNG(const std::filesystem::path& path, const PNGFile& file) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    // With no error callbacks given, libpng reports an error by longjmp to png_jmpbuf, which the
    // setjmp below catches.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The row stride is derived from the sample count, so samples must hold exactly height rows of
    // equal length: one byte per row for the two-bit palette case, eight for the 16-bit RGBA
    // pixel.
    const std::size_t stride = file.samples.size() / file.height;
    std::vector<png_bytep> rows(file.height);
    for (int y = 0; y < file.height; ++y)
        rows[y] = const_cast<uint8_t*>(file.samples.data()) + stride * y;
    bool ok = false;
    // setjmp returns zero when first called; after a libpng error it returns non-zero here,
    // skipping the writes and leaving ok false.
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, out);
        png_set_IHDR(png, info, file.width, file.height, file.bitDepth, file.colorType,
                     file.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // PLTE and tRNS are written only when given, so the non-palette cases carry neither chunk.
        if (!file.palette.empty())
            png_set_PLTE(png, info, file.palette.data(), static_cast<int>(file.palette.size()));
        if (!file.paletteAlpha.empty())
            png_set_tRNS(png, info, file.paletteAlpha.data(),
                         static_cast<int>(file.paletteAlpha.size()), nullptr);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    // Frees both libpng structs whether the write succeeded or jumped out.
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return ok;
}

using RGBA = std::vector<uint8_t>;

// The device root is a fresh folder; pictures lie under its "/pictures".
class ImageFiles : public ::testing::Test {
protected:
    // The device root must be set before any load so that "/pictures/..." resolves inside this
    // test's own folder.
    void SetUp() override {
        DeviceRoot::set(root.str());
        std::filesystem::create_directories(root.path() / "pictures");
    }

    std::filesystem::path real(const std::string& name) const {
        return root.path() / "pictures" / name;
    }
    // The path UIImage is given and reports back from path().
    std::string phone(const std::string& name) const { return "/pictures/" + name; }

    // EXPECT rather than ASSERT, so a failed write still lets the load run and the caller's checks
    // report it.
    Ref<UIImage> writeAndLoad(const std::string& name, const PNGFile& file) {
        EXPECT_TRUE(writePNG(real(name), file));
        return UIImage::imageWithContentsOfFile(phone(name));
    }

    test::TempDir root;
};

// Every colour type comes out as four bytes per pixel. Colour without alpha gains 255, and a
// palette entry with tRNS 0 keeps its colour, so (0,255,0,0) shows alpha is not multiplied in. The
// 16-bit samples 0xFFFF, 0x8080, 0x1212 and 0x4040 are exact multiples of 257, so they give 255,
// 128, 18 and 64 whether the loader takes the high byte or scales.
TEST_F(ImageFiles, EveryColourTypeBecomesStraightRGBA) {
    struct Case {
        const char* name;
        PNGFile file;
        RGBA expected;
    };
    const Case cases[] = {
        {"rgba keeps straight alpha",
         {2,
          2,
          PNG_COLOR_TYPE_RGBA,
          8,
          false,
          {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40},
          {},
          {}},
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40}},
        {"rgb gets opaque alpha",
         {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {255, 0, 0, 1, 2, 3}, {}, {}},
         {255, 0, 0, 255, 1, 2, 3, 255}},
        {"palette with transparency",
         {4,
          1,
          PNG_COLOR_TYPE_PALETTE,
          8,
          false,
          {0, 1, 2, 1},
          {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
          {255, 0}},
         {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 0, 255, 0, 0}},
        {"two-bit palette",
         {3,
          1,
          PNG_COLOR_TYPE_PALETTE,
          2,
          false,
          {0b00'01'10'00},
          {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
          {}},
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}},
        {"grayscale",
         {3, 1, PNG_COLOR_TYPE_GRAY, 8, false, {0, 128, 255}, {}, {}},
         {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
        {"one-bit grayscale",
         {2, 1, PNG_COLOR_TYPE_GRAY, 1, false, {0b10'000000}, {}, {}},
         {255, 255, 255, 255, 0, 0, 0, 255}},
        {"grayscale with alpha",
         {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {100, 50, 200, 255}, {}, {}},
         {100, 100, 100, 50, 200, 200, 200, 255}},
        {"16-bit rgba",
         {1,
          1,
          PNG_COLOR_TYPE_RGBA,
          16,
          false,
          {0xFF, 0xFF, 0x80, 0x80, 0x12, 0x12, 0x00, 0x00},
          {},
          {}},
         {255, 128, 18, 0}},
        {"16-bit grayscale",
         {2, 1, PNG_COLOR_TYPE_GRAY, 16, false, {0x40, 0x40, 0xFF, 0xFF}, {}, {}},
         {64, 64, 64, 255, 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file name, so each load sees only its own case.
        Ref<UIImage> image = writeAndLoad("case.png", c.file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.file.width);
        EXPECT_EQ(image->pixelHeight(), c.file.height);
        EXPECT_EQ(image->rgba(), c.expected);
        EXPECT_EQ(image->path(), "/pictures/case.png");
    }
}

// Adam7 needs more than 8 by 8 pixels to use all seven passes.
TEST_F(ImageFiles, InterlacedReadsLikeProgressive) {
    // 11 by 9 pixels, RGB, interlaced, so the decoder must put the pixels of all seven passes back
    // in place.
    PNGFile file{11, 9, PNG_COLOR_TYPE_RGB, 8, true, {}, {}, {}};
    RGBA expected;
    for (int y = 0; y < file.height; ++y) {
        for (int x = 0; x < file.width; ++x) {
            // Every pixel gets its own colour so a pixel put in the wrong place is caught; x*20
            // and y*25 reach at most 200 for x up to 10 and y up to 8, so nothing wraps.
            const uint8_t rgb[] = {uint8_t(x * 20), uint8_t(y * 25), uint8_t(x + y)};
            file.samples.insert(file.samples.end(), rgb, rgb + 3);
            expected.insert(expected.end(), rgb, rgb + 3);
            expected.push_back(255);
        }
    }
    Ref<UIImage> interlaced = writeAndLoad("interlaced.png", file);
    ASSERT_TRUE(interlaced);
    EXPECT_EQ(interlaced->rgba(), expected);
}

// Every sample is 7. The size_t cast makes the product width*height*3 be computed in size_t, which
// also serves the limit-sized pictures below.
PNGFile opaqueRGB(int width, int height) {
    return {width, height, PNG_COLOR_TYPE_RGB,
            8,     false,  std::vector<uint8_t>(std::size_t(width) * height * 3, 7),
            {},    {}};
}

TEST_F(ImageFiles, DoubleSizeFileHasHalfTheSizeInPoints) {
    // The "@2x" suffix gives scale 2, so 132 by 228 pixels become 66 by 114 points in the view's
    // frame.
    Ref<UIImage> image = writeAndLoad("refresh@2x.png", opaqueRGB(132, 228));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    Ref<UIImageView> view = make<UIImageView>(image.get());
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(0, 0, 66, 114)));
    // Two holders: the image Ref in this test and the view that shows it.
    EXPECT_EQ(image->retainCount(), 2u);

    // A view made with no picture has a zero frame and does not take touches.
    Ref<UIImageView> empty = make<UIImageView>(nullptr);
    EXPECT_TRUE(CGRectEqualToRect(empty->frame(), CGRectMake(0, 0, 0, 0)));
    EXPECT_FALSE(empty->takesTouches());
}

TEST_F(ImageFiles, ButtonPictureForEachStateFallsBackToNormal) {
    Ref<UIImage> normal = writeAndLoad("normal.png", opaqueRGB(2, 2));
    Ref<UIImage> pressed = writeAndLoad("pressed.png", opaqueRGB(2, 2));
    Ref<UIButton> button = UIButton::buttonWithType(UIButtonTypeCustom);
    EXPECT_EQ(button->currentImage(), nullptr);
    button->setImage(normal.get(), UIControlStateNormal);
    // A state with no picture of its own falls back to the normal one.
    EXPECT_EQ(button->imageForState(UIControlStateHighlighted), normal.get());
    button->setImage(pressed.get(), UIControlStateHighlighted);
    EXPECT_EQ(button->currentImage(), normal.get());
    // currentImage follows the button's state: once highlighted, the highlighted picture shows.
    button->setHighlighted(true);
    EXPECT_EQ(button->currentImage(), pressed.get());
    // Clearing the highlighted picture brings the fallback to normal back, even while still
    // highlighted.
    button->setImage(nullptr, UIControlStateHighlighted);
    EXPECT_EQ(button->currentImage(), normal.get());
}

TEST_F(ImageFiles, SideLimitIsInclusive) {
    // Exactly kMaxPixelSide wide loads; one more pixel in either direction does not.
    EXPECT_TRUE(writeAndLoad("widest.png", opaqueRGB(UIImage::kMaxPixelSide, 1)));
    EXPECT_FALSE(writeAndLoad("too-wide.png", opaqueRGB(UIImage::kMaxPixelSide + 1, 1)));
    EXPECT_FALSE(writeAndLoad("too-tall.png", opaqueRGB(1, UIImage::kMaxPixelSide + 1)));
}

// The 4-byte CRC that closes a chunk, over its type and data.
void appendChunk(std::string& file, const char* type, const std::string& data) {
    // The length is four big-endian bytes and counts the data only, not the type.
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file += static_cast<char>(length >> shift);
    // The CRC covers type and data but not the length, so they are gathered into one buffer.
    std::string body = std::string(type, 4) + data;
    file += body;
    // Bitwise CRC-32 with the reflected polynomial 0xEDB88320, started and finished with all ones,
    // as PNG chunks use.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : body) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int shift = 24; shift >= 0; shift -= 8)
        file += static_cast<char>(crc >> shift);
}

// A signature and a header declaring width x height RGBA, then an IDAT holding `data` (an
// empty zlib stream unless given) and IEND, every checksum right.
std::string headerOnlyPNG(uint32_t width, uint32_t height,
                          const std::string& data = std::string("\x78\x9c\x03\x00\x00\x00\x00\x01",
                                                                8)) {
    // The eight-byte PNG signature.
    std::string file = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    // Width, then height, each as four big-endian bytes.
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr += static_cast<char>(v >> shift);
    // The five bytes that follow in IHDR: bit depth, colour type, compression, filter and
    // interlace method.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    appendChunk(file, "IHDR", ihdr);
    appendChunk(file, "IDAT", data);
    appendChunk(file, "IEND", "");
    return file;
}

// Each malformed file must make imageWithContentsOfFile return nothing at all, not a picture with
// empty pixels.
TEST_F(ImageFiles, UnreadableFilesGiveNoPicture) {
    ASSERT_TRUE(writePNG(real("good.png"), opaqueRGB(40, 30)));
    const std::string good = test::readFile(real("good.png"));
    std::string flipped = good;
    flipped[good.find("IDAT") + 10] ^= 0x55; // damages the data and its checksum

    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"not a PNG", "hello, this is text and no picture at all"},
        {"signature alone", good.substr(0, 8)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"cut before the end chunk", good.substr(0, good.size() - 12)},
        {"damaged image data", flipped},
        {"huge declared size", headerOnlyPNG(20000, 20000)},
        {"large size within the limit but no data for it", headerOnlyPNG(16000, 16000)},
        {"zero width", headerOnlyPNG(0, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same bad.png.
        test::writeFile(real("bad.png"), c.content);
        EXPECT_FALSE(UIImage::imageWithContentsOfFile(phone("bad.png")));
    }

    SCOPED_TRACE("missing file, a folder, an empty path");
    EXPECT_FALSE(UIImage::imageWithContentsOfFile(phone("missing.png")));
    // A folder and an empty path must fail like a missing file.
    EXPECT_FALSE(UIImage::imageWithContentsOfFile("/pictures"));
    EXPECT_FALSE(UIImage::imageWithContentsOfFile(""));
    // The untouched file still reads, so the cases above failed for their fault alone.
    EXPECT_TRUE(UIImage::imageWithContentsOfFile(phone("good.png")));
}

// A picture's file size and pixel count are capped, and checked before the file is read
// whole: a huge Background.png costs neither time nor memory. The 1 GiB file is sparse, its
// start a whole small picture, so only the size gives it away.
TEST_F(ImageFiles, FileSizeAndPixelCountAreCappedBeforeTheFileIsRead) {
    // A real 40 by 30 picture whose bytes begin the oversized files below.
    ASSERT_TRUE(writePNG(real("good.png"), opaqueRGB(40, 30)));
    const std::string good = test::readFile(real("good.png"));
    const std::string data(64 * 1024, '\0'); // room for the rows the header declares
    struct Case {
        const char* name;
        std::string content;
        std::uintmax_t size; // the file is grown to this size (sparse); 0: as it is
        bool loads;
    };
    const Case cases[] = {
        {"a 1 GiB file", good, std::uintmax_t{1} << 30, false},
        {"one byte over the file cap", good, UIImage::kMaxFileBytes + 1, false},
        {"at the file cap", good, UIImage::kMaxFileBytes, true},
        {"one row over the pixel cap", headerOnlyPNG(4096, 4097, data), 0, false},
        {"one column over the pixel cap", headerOnlyPNG(4097, 4096, data), 0, false},
        {"at the pixel cap", headerOnlyPNG(4096, 4096, data), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(real("big.png"), c.content);
        // Grows the file to the case's size; a size of 0 leaves it as written.
        if (c.size)
            std::filesystem::resize_file(real("big.png"), c.size);
        // Peak resident size is sampled around the load alone.
        struct rusage before {
        }, after{};
        ::getrusage(RUSAGE_SELF, &before);
        const bool loaded = static_cast<bool>(UIImage::imageWithContentsOfFile(phone("big.png")));
        EXPECT_EQ(loaded, c.loads);
        ::getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is in kilobytes here, so 64 * 1024 caps the rise of the peak at 64 MiB, far
        // under the 1 GiB file.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB more at the peak";
    }
    // Removes the sparse file so it does not linger in the folder.
    std::filesystem::remove(real("big.png"));
}

// The file is read when the picture is made, and its pixels decoded the first time they
// are asked for: what becomes of the file in between does not matter. Data that will not
// inflate inside an otherwise whole file is found only then, and leaves no pixels.
TEST_F(ImageFiles, PixelsAreDecodedWhenFirstAskedFor) {
    ASSERT_TRUE(writePNG(real("good.png"), opaqueRGB(2, 1)));
    Ref<UIImage> image = UIImage::imageWithContentsOfFile(phone("good.png"));
    ASSERT_TRUE(image);
    // Removing the file after the picture is made shows its bytes were already read then.
    std::filesystem::remove(real("good.png"));
    // The pixels of opaqueRGB(2, 1): sample 7 in each colour and opaque alpha.
    EXPECT_EQ(image->rgba(), (RGBA{7, 7, 7, 255, 7, 7, 7, 255}));

    test::writeFile(real("garbled.png"), headerOnlyPNG(2, 1, "no zlib stream at all"));
    // The header is whole, so the picture is made and its size comes from the header alone.
    Ref<UIImage> garbled = UIImage::imageWithContentsOfFile(phone("garbled.png"));
    ASSERT_TRUE(garbled);
    EXPECT_EQ(garbled->pixelWidth(), 2);
    EXPECT_EQ(garbled->pixelHeight(), 1);
    // The data fails to inflate only now, at decoding, and no pixels come out.
    EXPECT_TRUE(garbled->rgba().empty());
}

} // namespace
