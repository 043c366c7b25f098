#pragma once

// Reading UTF-8 one sequence at a time, for the JSON reader and writer. Internal to the
// platform.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace UTF8 {

enum class Fault {
    None,
    BadLead,     // a byte that starts no sequence (a continuation byte, C0, C1, F5..FF)
    Truncated,   // the text ends inside the sequence
    BadSequence, // overlong, an encoded surrogate, beyond U+10FFFF, or a bad continuation
};

struct Sequence {
    std::size_t length; // bytes it takes; 1 for a fault, so a reader can step over it
    uint32_t codePoint; // when there is no fault
    Fault fault;
};

// The sequence that starts at text[at] (at < text.size()): well-formed UTF-8 only, the
// shortest form, no surrogates, nothing above U+10FFFF.
Sequence decode(std::string_view text, std::size_t at);

} // namespace UTF8
