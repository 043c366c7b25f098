#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class NSObject;
struct PNGPixels;

// The codecs module (libMarrowfinCodecs, beside the platform library): the code that needs
// libpng or libplist, loaded on its first use so that a host which neither decodes a picture
// nor writes a property list (a one-shot widget run) never loads either library.

// Decodes a PNG as decodePNG does (<UIKit/Internal/PNGDecoder.h>). Answers 0 on success.
extern "C" int MarrowfinDecodePNG(const uint8_t* bytes, size_t size, int maxSide, PNGPixels* out);
// Writes `root` as a property list, binary when `binary` is nonzero, XML otherwise, into
// `out`. Answers 0 on success; otherwise nonzero with the reason in `error`.
extern "C" int MarrowfinWritePlist(const NSObject* root, int binary, std::string* out,
                                   std::string* error);

namespace Codecs {

using DecodePNGFunction = int (*)(const uint8_t*, size_t, int, PNGPixels*);
inline constexpr const char* kDecodePNGSymbol = "MarrowfinDecodePNG";
using WritePlistFunction = int (*)(const NSObject*, int, std::string*, std::string*);
inline constexpr const char* kWritePlistSymbol = "MarrowfinWritePlist";

// The module's entry point of that name, the module loaded on the first call and kept for
// the rest of the process; null with the reason in `error` when it cannot be loaded.
void* symbol(const char* name, std::string* error);

} // namespace Codecs
