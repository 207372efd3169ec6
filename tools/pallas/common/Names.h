// Names of the tool's inputs and outputs: standard input and output ("-"),
// disk paths ("art/hero.png") and entries of data drives
// ("game.drv>hero.png"), with the one letter-case folding the tool uses, the
// library's own (A-Z only, byte by byte, as the drives compare their names).
#pragma once

#include <string>

namespace pallas {

// "-" names standard input wherever the tool reads an input (a file, or
// the archive of "-" + ">entry") and standard output wherever it writes
// an output, and nothing else: never a file called "-", which is named
// "./-". Where a stream cannot serve (an archive that is created or changed,
// a font whose glyph images lie beside it, a folder), "-" is refused.
extern const char kStandardStream[];
bool IsStandardStream(const std::string& name);
// Throws UsageError when `name` is "-", saying that it cannot be `what`
// ("an archive that is changed").
void RefuseStandardStream(const std::string& name, const char* what);

// The place of a path's neighbours: "dir/" for "dir/x", "d.drv>" for
// "d.drv>x", "" for "x"; and the rest after it.
std::string PrefixOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

// The name an object takes from the output it is written to: the base name
// without its last extension ("art/hero.anm" and "g.drv>hero.anm" give
// "hero"); a leading dot starts a name, not an extension.
std::string DefaultNameOf(const std::string& path);

// `text` with A-Z lowered, as the library folds names.
std::string LowerCase(const std::string& text);
bool EndsWithNoCase(const std::string& text, const char* suffix);

}  // namespace pallas
