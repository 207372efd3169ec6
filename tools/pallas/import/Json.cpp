// Sprite-sheet data through nlohmann's parser, with the tool's depth limit and
// messages.
#include "import/Json.h"

namespace pallas {

namespace {

const int kMostDepth = 64;

// nlohmann's message without its "[json.exception.parse_error.101] parse
// error at line 1, column 5: " prefix: the tool names the byte itself.
std::string WhatWentWrong(const Json::exception& e)
{
    const std::string what = e.what();
    const size_t at = what.find("parse error");
    const size_t colon = at == std::string::npos ? at : what.find(": ", at);
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace

Json ParseJson(const std::string& text)
{
    // The parser keeps its own stack and is not deepened by a deep document,
    // but no sheet's data nests far: a document that does is refused rather
    // than held.
    const Json::parser_callback_t notTooDeep = [](int depth, Json::parse_event_t, Json&) {
        if (depth > kMostDepth)
            throw JsonError("JSON: nesting too deep");
        return true;
    };
    try {
        return Json::parse(text, notTooDeep);
    } catch (const Json::parse_error& e) {
        throw JsonError("JSON: " + WhatWentWrong(e) + " at byte " + std::to_string(e.byte));
    } catch (const Json::exception& e) {
        throw JsonError("JSON: " + WhatWentWrong(e));
    }
}

const Json* JsonMember(const Json& value, const char* name)
{
    if (!value.is_object())
        return nullptr;
    const auto member = value.find(name);
    return member != value.end() ? &*member : nullptr;
}

}  // namespace pallas
