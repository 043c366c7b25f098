#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ticker {

// One step from a JSON value into one of its members or items.
struct JsonStep {
    bool inArray = false;
    std::string key;  // in an object
    size_t index = 0; // in an array
};

// One value of a document, met in document order: a container when it begins and again
// when it ends, a scalar once.
struct JsonEvent {
    enum Kind { BeginObject, EndObject, BeginArray, EndArray, String, Number, Literal };
    Kind kind;
    std::span<const JsonStep> path; // from the root to this value; empty for the root
    std::string_view text;          // a string's value, a number's or a literal's JSON text
};

// Reads `body` as one JSON document and calls `visit` for each value whose path is at most
// `maxDepth` steps long; what lies deeper is read past without a call, and without
// building anything, however deep it nests (the reading keeps no stack of its own beyond
// `maxDepth`, and does not recurse). `visit` may answer false to stop. False, with the
// reason in `error`, when the body is not JSON; true when it was read to its end or
// stopped.
bool walkJson(std::string_view body, size_t maxDepth,
              const std::function<bool(const JsonEvent&)>& visit, std::string& error);

} // namespace ticker
