/*
 * Loads a whole picture file into memory, picks a decoder by its first bytes and decodes it to
 * tightly packed B,G,R rows. Both decoders read the header first, check the size against the
 * backdrop limits and only then allocate pixels. Each step returns an empty optional on success
 * and a reason otherwise, which ends up in a PictureFileFault that the describing function turns
 * into text. The output picture is assigned as the very last step of a decoder, so a failure
 * anywhere leaves it alone.
 */
#include "picture_file/picture_file.h"

#include <png.h>
#include <turbojpeg.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "pipeline/translatable.h"

namespace lumiflic {

namespace {

// A file this long cannot hold a picture of the allowed size that is worth
// reading (a JPEG or PNG of the largest allowed size is far smaller).
constexpr long kMaxFileBytes = 256L << 20;

// Returns the reason for a failure, or nothing when `bytes` holds the whole file. An empty file is
// no failure here; it is turned down later, as it matches neither signature.
std::optional<std::string> ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  // Closes the file on every return below.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return std::string(std::strerror(errno));
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return std::string(std::strerror(errno));
  const long size = std::ftell(f.get());
  if (size < 0) return std::string(std::strerror(errno));
  // Checked before the resize, so an oversized file costs no memory. Exactly 268,435,456 bytes
  // still pass.
  if (size > kMaxFileBytes) return "the file is larger than 256 MiB";
  std::rewind(f.get());
  bytes.resize(static_cast<size_t>(size));
  if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
    // A short read without a stream error means that the file shrank after it was measured; errno
    // would say nothing useful then.
    return std::ferror(f.get()) ? std::string(std::strerror(errno)) : "the file ended early";
  }
  return std::nullopt;
}

using Fault = PictureFileFault;
using Kind = PictureFileFault::Kind;

std::optional<Fault> TooLarge(unsigned long width, unsigned long height) {
  if (background::IsBackdropSizeAllowed(width, height)) return std::nullopt;
  // Carries the measured size, which the description quotes next to the limits.
  return Fault{Kind::kTooLarge, {}, width, height};
}

std::optional<Fault> ReadJpeg(const std::vector<uint8_t>& bytes, background::Picture& out) {
  std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
  if (!tj) return Fault{Kind::kBroken, "cannot start the JPEG decoder", 0, 0};
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tj.get(), bytes.data(), bytes.size(), &width, &height, &subsampling,
                          &colourspace) != 0 ||
      width < 1 || height < 1) {
    return Fault{Kind::kBroken, tjGetErrorStr2(tj.get()), 0, 0};
  }
  if (auto e = TooLarge(static_cast<unsigned long>(width), static_cast<unsigned long>(height))) {
    return e;
  }
  // Widened before multiplying, so the product is not computed in int. 1920 x 1080 takes 6,220,800
  // bytes.
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
  // The decoder also returns non-zero for mere warnings, such as data that ends early, after
  // filling in what it could. Only a fatal error refuses the picture.
  if (tjDecompress2(tj.get(), bytes.data(), bytes.size(), pixels.data(), width, width * 3, height,
                    TJPF_BGR, 0) != 0 &&
      tjGetErrorCode(tj.get()) == TJERR_FATAL) {
    // The text is copied into the fault before the decoder that owns it is destroyed.
    return Fault{Kind::kBroken, tjGetErrorStr2(tj.get()), 0, 0};
  }
  out = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), std::move(pixels)};
  return std::nullopt;
}

std::optional<Fault> ReadPng(const std::vector<uint8_t>& bytes, background::Picture& out) {
  png_image image{};
  // libpng checks this field and refuses the image when it is not set.
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    return Fault{Kind::kBroken, image.message, 0, 0};
  }
  // Declared after `image`, so it is released while `image` still exists, also on the early return
  // for a picture that is too large.
  std::unique_ptr<png_image, void (*)(png_imagep)> done(&image, png_image_free);
  if (auto e = TooLarge(image.width, image.height)) return e;
  // Has to come between the two calls: reading the header fills in the file's own format, and both
  // PNG_IMAGE_SIZE and the final read go by the one set here.
  image.format = PNG_FORMAT_BGR;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // Transparent parts over a mid gray rather than black.
  png_color gray{128, 128, 128};
  // A row stride of 0 means rows without padding, top row first, which matches the size of the
  // buffer.
  if (png_image_finish_read(&image, &gray, pixels.data(), 0, nullptr) == 0) {
    return Fault{Kind::kBroken, image.message, 0, 0};
  }
  out = {image.width, image.height, std::move(pixels)};
  return std::nullopt;
}

}  // namespace

// The content decides, not the file name's extension, so a PNG named .jpg is still read.
std::optional<PictureFileFault> ReadPictureFile(const std::string& path, background::Picture& out) {
  std::vector<uint8_t> bytes;
  if (auto e = ReadFile(path, bytes)) return Fault{Kind::kUnreadable, *e, 0, 0};
  static constexpr uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length is compared first, so a file shorter than the signature is never read past its end.
  if (bytes.size() >= sizeof kJpeg && std::memcmp(bytes.data(), kJpeg, sizeof kJpeg) == 0) {
    return ReadJpeg(bytes, out);
  }
  if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) {
    return ReadPng(bytes, out);
  }
  return Fault{Kind::kNotAPicture, {}, 0, 0};
}

std::string DescribePictureFileFault(const PictureFileFault& f, const std::string& name,
                                     TranslateText tr) {
  const std::string width = std::to_string(f.width), height = std::to_string(f.height);
  const std::string side = std::to_string(background::kMaxBackdropSide);
  // Whole megapixels, rounded down: a limit of 2,500,000 pixels would read as 2.
  const std::string megapixels = std::to_string(background::kMaxBackdropPixels / 1000000);
  // This branch leaves `tr` aside, as its clauses are in English only.
  if (name.empty()) {
    switch (f.kind) {
      case Kind::kUnreadable:
        return "cannot read the picture: " + f.detail;
      case Kind::kNotAPicture:
        return "not a JPEG or PNG picture";
      case Kind::kBroken:
        return "a broken picture: " + f.detail;
      case Kind::kTooLarge:
        return "the picture is " + width + "x" + height + " pixels; at most " + side +
               " a side and " + megapixels + " megapixels are taken";
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new kind is missing from the switch.
    return {};
  }
  switch (f.kind) {
    case Kind::kUnreadable:
      return FillIn(tr(N_("The picture \"%s\" cannot be read (%s).")), {name, f.detail});
    case Kind::kNotAPicture:
      return FillIn(tr(N_("\"%s\" is not a JPEG or PNG picture.")), {name});
    case Kind::kBroken:
      return FillIn(tr(N_("The picture \"%s\" is damaged (%s).")), {name, f.detail});
    case Kind::kTooLarge:
      // The values are listed in the order of the placeholders: name, width, height, side,
      // megapixels. They are already text, even where the placeholder is %lu.
      return FillIn(tr(N_("The picture \"%s\" is %lu x %lu pixels; a picture of up to %lu pixels "
                          "a side and %lu megapixels can be put behind you.")),
                    {name, width, height, side, megapixels});
  }
  return {};
}

}  // namespace lumiflic
