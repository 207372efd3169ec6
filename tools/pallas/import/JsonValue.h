// A small JSON reader for the data files that sprite-sheet exports write
// beside their sheets. Objects keep their members in file order (a sheet's
// "hash" form lists frames as members, in playing order). Nesting deeper than
// 64 levels, text after the value, and malformed text are refused with the
// byte offset; numbers are doubles; \u escapes become UTF-8.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pallas {

struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class JsonValue {
public:
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject };

    static JsonValue Parse(const std::string& text);  // throws JsonError

    Kind kind = kNull;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;                            // arrays
    std::vector<std::pair<std::string, JsonValue>> members;  // objects, in order

    // The member of that name, or null when there is none (or this is no object).
    const JsonValue* Find(const char* name) const;
};

}  // namespace pallas
