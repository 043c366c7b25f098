// The binary property-list reader. Objects may be shared: each is made once and its value
// shared by every container that refers to it, while the limits count it at each place, so
// a small file cannot stand for a huge tree. The object graph is walked with an explicit
// stack; a container that holds itself is refused.
#include <Foundation/Internal/PlistReaders.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPropertyList.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace NSPropertyList {
namespace {

// Each instance reads one buffer once. `m_error` is the caller's string, and only the first
// refusal is written into it, so refusals that follow while unwinding keep the first reason.
class BinaryReader {
public:
    BinaryReader(std::string_view bytes, std::string& error) : m_bytes(bytes), m_error(error) {}

    // Walks the graph in post-order. Each step on `m_path` hands out its references one at a time:
    // a New child is entered, a Made one is reused as it is, and a step is popped and finished
    // only once all its references are visited. So a container is built only after all its members
    // exist, and only the root, finished as the path empties, gets `mutableRoot`.
    Ref<NSObject> read(bool mutableRoot) {
        if (!readTrailer())
            return failed("malformed binary property list");
        // Checked before the resize, so a huge count in the trailer cannot size `m_objects`.
        if (m_count > kMaxValues)
            return failed("the property list holds too many values");
        m_objects.resize(m_count);
        if (!enter(m_top))
            return nullptr;
        while (!m_path.empty()) {
            Step& step = m_path.back();
            if (step.next < step.refCount) {
                uint64_t child = 0;
                // The reference comes from the file, so its index is checked against the object
                // count. `next` moves on here, so `continue` returns to the same step for its next
                // reference.
                if (!ref(step.refsAt + step.next++ * m_refSize, child) || child >= m_count)
                    return failed("malformed binary property list");
                // An OnPath child is an ancestor still being built, which makes a cycle. A Made
                // child is merely shared, which is allowed.
                if (m_objects[child].state == State::OnPath)
                    return failed("binary property list refers to itself");
                if (m_objects[child].state == State::New && !enter(child))
                    return nullptr;
                continue;
            }
            // Copied before the pop, since `pop_back` destroys the element that `step` refers to.
            Step done = m_path.back();
            m_path.pop_back();
            if (!finish(done, m_path.empty() && mutableRoot))
                return nullptr;
        }
        return m_objects[m_top].value;
    }

private:
    // New is not yet seen, OnPath is a container entered but not yet built, and Made has its
    // value.
    enum class State : uint8_t { New, OnPath, Made };
    struct Object {
        State state = State::New;
        uint32_t depth = 0;  // containers, itself included
        uint64_t values = 0; // in its expanded tree, itself included
        Ref<NSObject> value;
    };
    struct Step {
        uint64_t object;
        // A set (marker 0xC) is stored as 0xA, so it is built as an array.
        unsigned kind; // 0xA array or set, 0xD dictionary
        uint64_t refsAt;
        uint64_t refCount;
        uint64_t next = 0;
    };

    bool refuse(const char* reason) {
        if (m_error.empty())
            m_error = reason;
        return false;
    }
    Ref<NSObject> failed(const char* reason) {
        refuse(reason);
        return nullptr;
    }

    // Big-endian. The bounds are checked as `at > size`, then `size - at < size`, so no sum can
    // overflow. For example, bytes 01 02 with size 2 give 258.
    bool readUInt(uint64_t at, unsigned size, uint64_t& value) const {
        if (size == 0 || size > 8 || at > m_bytes.size() || m_bytes.size() - at < size)
            return false;
        value = 0;
        for (unsigned k = 0; k < size; ++k)
            value = value << 8 | static_cast<uint8_t>(m_bytes[at + k]);
        return true;
    }
    bool ref(uint64_t at, uint64_t& value) const { return readUInt(at, m_refSize, value); }

    // The trailer is the last 32 bytes: byte 6 is the offset size, byte 7 the reference size,
    // bytes 8 to 15 the object count, 16 to 23 the top object, and 24 to 31 where the offset table
    // starts.
    bool readTrailer() {
        if (m_bytes.size() < 8 + 32 || !m_bytes.starts_with("bplist00"))
            return false;
        uint64_t t = m_bytes.size() - 32;
        uint64_t offsetSize = 0, refSize = 0, tableAt = 0;
        if (!readUInt(t + 6, 1, offsetSize) || !readUInt(t + 7, 1, refSize) ||
            !readUInt(t + 8, 8, m_count) || !readUInt(t + 16, 8, m_top) ||
            !readUInt(t + 24, 8, tableAt))
            return false;
        // The table must lie between the header and the trailer, and `m_count` offsets must fit in
        // that span. Using division keeps `m_count * offsetSize` from overflowing.
        if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || m_count == 0 ||
            m_top >= m_count || tableAt < 8 || tableAt > t || m_count > (t - tableAt) / offsetSize)
            return false;
        m_offsetSize = static_cast<unsigned>(offsetSize);
        m_refSize = static_cast<unsigned>(refSize);
        m_tableAt = tableAt;
        return true;
    }

    // An object's marker and, after it, where its content starts and how long it is in
    // units of its kind (the count that follows a marker whose low half is 0xF).
    bool header(uint64_t object, uint8_t& marker, uint64_t& start, uint64_t& length) const {
        uint64_t at = 0, raw = 0;
        // An object must start before the offset table, so an offset can never point into the
        // table or the trailer.
        if (!readUInt(m_tableAt + object * m_offsetSize, m_offsetSize, at) || at >= m_tableAt ||
            !readUInt(at, 1, raw))
            return false;
        marker = static_cast<uint8_t>(raw);
        start = at + 1;
        length = marker & 0xF;
        unsigned kind = marker >> 4;
        // For kinds 0x4 and up, except 0x8, a low half of 0xF means an integer object follows with
        // the real count, in 1, 2, 4 or 8 bytes. For example, 0x5F 0x10 0x14 is a 20-character
        // string whose content starts 3 bytes after the marker.
        if (length == 0xF && kind >= 0x4 && kind != 0x8) {
            uint64_t intMarker = 0;
            if (!readUInt(start, 1, intMarker) || (intMarker >> 4) != 0x1 || (intMarker & 0xF) > 3)
                return false;
            unsigned size = 1u << (intMarker & 0xF);
            if (!readUInt(start + 1, size, length))
                return false;
            start += 1 + size;
        }
        return true;
    }

    // Whether `count` units of `unit` bytes lie inside the object area from `start`.
    bool fits(uint64_t start, uint64_t count, uint64_t unit) const {
        // Dividing instead of multiplying `count * unit` avoids overflow.
        return start <= m_tableAt && count <= (m_tableAt - start) / unit;
    }

    // Starts on an object: a scalar is made at once, a container goes on the path.
    bool enter(uint64_t object) {
        uint8_t marker = 0;
        uint64_t start = 0, length = 0;
        if (!header(object, marker, start, length))
            return refuse("malformed binary property list");
        unsigned kind = marker >> 4;
        if (kind == 0xA || kind == 0xC || kind == 0xD) {
            // A dictionary holds `length` key references and then `length` value references. The
            // check `length > m_tableAt` keeps `length * 2` from overflowing before `fits` runs.
            uint64_t refs = kind == 0xD ? length * 2 : length;
            if (length > m_tableAt || !fits(start, refs, m_refSize))
                return refuse("malformed binary property list");
            // Marked before the push, so any later reference back to this container is refused as
            // a cycle.
            m_objects[object].state = State::OnPath;
            m_path.push_back({object, kind == 0xD ? 0xDu : 0xAu, start, refs});
            return true;
        }
        Ref<NSObject> value = scalar(marker, start, length);
        if (!value)
            return refuse("the property list holds a value the platform cannot represent");
        // A scalar counts as one value and adds no depth, since depth counts only containers.
        m_objects[object] = {State::Made, 0, 1, std::move(value)};
        return true;
    }

    Ref<NSObject> scalar(uint8_t marker, uint64_t start, uint64_t length) const {
        unsigned kind = marker >> 4;
        switch (kind) {
        case 0x0:
            // 0x08 is false and 0x09 is true.
            if (marker == 0x08 || marker == 0x09)
                return NSNumber::numberWithBool(marker == 0x09);
            return nullptr; // null, fill: no platform value stands for them
        case 0x1:
            return integer(marker & 0xF, start);
        case 0x2: {
            uint64_t raw = 0;
            if ((marker & 0xF) == 2 && readUInt(start, 4, raw)) {
                float value;
                uint32_t narrow = static_cast<uint32_t>(raw);
                // `readUInt` has already turned the big-endian bytes into a host integer, so
                // copying its bits gives the host float. The same holds for the double below.
                std::memcpy(&value, &narrow, sizeof value);
                return NSNumber::numberWithDouble(value);
            }
            if ((marker & 0xF) == 3 && readUInt(start, 8, raw)) {
                double value;
                std::memcpy(&value, &raw, sizeof value);
                return NSNumber::numberWithDouble(value);
            }
            return nullptr;
        }
        case 0x3: {
            uint64_t raw = 0;
            if (marker != 0x33 || !readUInt(start, 8, raw))
                return nullptr;
            double seconds;
            std::memcpy(&seconds, &raw, sizeof seconds);
            if (!dateInRange(seconds)) // the writer could not write it back
                return nullptr;
            return NSDate::dateWithTimeIntervalSinceReferenceDate(seconds);
        }
        case 0x4:
            if (!fits(start, length, 1))
                return nullptr;
            return NSData::dataWithBytes(m_bytes.data() + start, length);
        case 0x5: { // one byte a character, taken as Latin-1
            if (!fits(start, length, 1))
                return nullptr;
            std::string_view bytes = m_bytes.substr(start, length);
            // When every byte is below 0x80 the text is copied as it is. Otherwise each byte
            // becomes one code point, which is at most two UTF-8 bytes, and the reserve covers
            // that.
            if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0; }))
                return make<NSString>(std::string(bytes));
            std::string text;
            text.reserve(length * 2);
            for (char c : bytes)
                appendUTF8(text, static_cast<uint8_t>(c));
            return make<NSString>(std::move(text));
        }
        case 0x6: { // UTF-16, big-endian
            if (!fits(start, length, 2))
                return nullptr;
            std::string text;
            text.reserve(length);
            for (uint64_t i = 0; i < length; ++i) {
                uint64_t unit = 0, low = 0;
                // The result goes unchecked because `fits` already proved that every unit lies in
                // range.
                readUInt(start + 2 * i, 2, unit);
                uint32_t code = static_cast<uint32_t>(unit);
                // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600, and both units are consumed.
                if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length &&
                    readUInt(start + 2 * (i + 1), 2, low) && low >= 0xDC00 && low <= 0xDFFF) {
                    code =
                        0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
                    ++i;
                } else if (code >= 0xD800 && code <= 0xDFFF) {
                    code = 0xFFFD; // a lone half of a pair
                }
                appendUTF8(text, code);
            }
            return make<NSString>(std::move(text));
        }
        default: // uid and anything unknown
            return nullptr;
        }
    }

    // 1, 2 and 4 bytes are unsigned, 8 signed, 16 a 128-bit number that must fit 64 bits.
    Ref<NSObject> integer(unsigned sizeLog, uint64_t start) const {
        uint64_t value = 0;
        // Sizes 1, 2 and 4 always fit as non-negative int64 values. The 8-byte form is taken as
        // two's complement by the cast.
        if (sizeLog <= 2) {
            if (!readUInt(start, 1u << sizeLog, value))
                return nullptr;
            return NSNumber::numberWithLongLong(static_cast<int64_t>(value));
        }
        if (sizeLog == 3) {
            if (!readUInt(start, 8, value))
                return nullptr;
            return NSNumber::numberWithLongLong(static_cast<int64_t>(value));
        }
        uint64_t high = 0;
        if (sizeLog != 4 || !readUInt(start, 8, high) || !readUInt(start + 8, 8, value))
            return nullptr;
        // With a zero high half the number is non-negative, and above INT64_MAX it is kept
        // unsigned. With an all-ones high half and the low half's top bit set it is a negative
        // that fits, so all-ones in both halves gives -1. Anything else is refused.
        if (high == 0)
            return value > static_cast<uint64_t>(INT64_MAX)
                       ? NSNumber::numberWithUnsignedLongLong(value)
                       : NSNumber::numberWithLongLong(static_cast<int64_t>(value));
        if (high == UINT64_MAX && value > static_cast<uint64_t>(INT64_MAX))
            return NSNumber::numberWithLongLong(static_cast<int64_t>(value));
        return nullptr;
    }

    // Makes a container whose members are all made.
    bool finish(const Step& step, bool asMutable) {
        // The first pass adds up the values of every reference, keys included, plus one for the
        // container. A shared object counts again at each place it is referenced. The limit is
        // checked after each addition, so the sum cannot grow past `kMaxValues` plus one child's
        // count.
        PendingContainer container;
        container.dictionary = step.kind == 0xD;
        uint64_t members = container.dictionary ? step.refCount / 2 : step.refCount;
        uint64_t values = 1;
        uint32_t depth = 0;
        for (uint64_t k = 0; k < step.refCount; ++k) {
            uint64_t child = 0;
            // Left unchecked: the walk in `read` already read each of these references, checked it
            // against the count and saw its object made.
            ref(step.refsAt + k * m_refSize, child);
            const Object& made = m_objects[child];
            values += made.values;
            depth = std::max(depth, made.depth);
            if (values > kMaxValues)
                return refuse("binary property list expands too far");
        }
        // Depth is the deepest member plus one, so an array of scalars has depth 1 and an array
        // holding that array has depth 2.
        if (depth + 1 > kMaxDepth)
            return refuse("property list nests too deep");
        for (uint64_t k = 0; k < members; ++k) {
            uint64_t child = 0;
            ref(step.refsAt + k * m_refSize, child);
            if (!container.dictionary) {
                container.items.push_back(m_objects[child].value);
                continue;
            }
            uint64_t valueObject = 0;
            ref(step.refsAt + (members + k) * m_refSize, valueObject);
            const NSString* key = NSCast<NSString>(m_objects[child].value.get());
            if (!key)
                return refuse("a dictionary key that is no string");
            // With a duplicate key the later entry replaces the earlier one.
            container.entries.insert_or_assign(key->UTF8String(), m_objects[valueObject].value);
        }
        m_objects[step.object] = {State::Made, depth + 1, values, container.finish(asMutable)};
        return true;
    }

    std::string_view m_bytes;
    std::string& m_error;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    uint64_t m_count = 0;
    uint64_t m_top = 0;
    uint64_t m_tableAt = 0;
    std::vector<Object> m_objects;
    std::vector<Step> m_path;
};

} // namespace

// Builds a new reader for each call, so no state carries over from one read to the next.
Ref<NSObject> readBinary(std::string_view bytes, bool mutableRoot, std::string& error) {
    return BinaryReader(bytes, error).read(mutableRoot);
}

} // namespace NSPropertyList
