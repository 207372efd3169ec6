// The JSON data files that sprite-sheet exports write beside their sheets,
// parsed by nlohmann's JSON library (Debian's nlohmann-json3-dev).
//
// Objects keep their members in file order, a repeated name included: a
// sheet's "hash" form lists its frames as members, in playing order, and an
// export whose frame names repeat still has every frame. Looking a name up
// finds its first member. Text after the value and malformed text are refused
// with the byte offset the parser gives, nesting deeper than 64 levels too;
// \u escapes become UTF-8.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>

namespace pallas {

// An object's members in file order. The parser adds each member through
// operator[]: nlohmann's ordered_map would search for the name and give a
// repeated one the first one's place (losing a frame); this one appends.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct JsonMembers : nlohmann::ordered_map<Key, T, IgnoredLess, Allocator> {
    using nlohmann::ordered_map<Key, T, IgnoredLess, Allocator>::ordered_map;

    T& operator[](const Key& key)
    {
        this->emplace_back(key, T{});
        return this->back().second;
    }
};

using Json = nlohmann::basic_json<JsonMembers>;

struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A whole document. Throws JsonError ("JSON: what at byte N").
Json ParseJson(const std::string& text);

// The member of that name (the first, when the name repeats), or null when
// there is none or `value` is no object.
const Json* JsonMember(const Json& value, const char* name);

}  // namespace pallas
