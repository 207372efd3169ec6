// An ordered list of path prefixes along which a file is looked for by name.
//
// A path is a plain text prefix: the name tested is the path followed
// directly by the file name, so a directory path carries its own trailing
// separator. Paths are compared case-insensitively and never listed twice
// (when added through AddPath and AddPathAtPosition); their order is the
// search order. FindFile tries the name itself first, so the current
// directory comes before every listed path.
//
// Where the behaviour is a choice of this library, docs/behaviour.md says
// what it does.
#pragma once

#include "core/CString.h"
#include "core/PLArray.h"
#include "core/PLExport.h"

class PALLAS_API PLPathFinder {
public:
    explicit PLPathFinder(int nSlots = 4);
    virtual ~PLPathFinder();
    PLPathFinder(const PLPathFinder&) = delete;
    PLPathFinder& operator=(const PLPathFinder&) = delete;

    // Appends `path` unless it is already listed.
    void AddPath(const char* path);
    // Puts `path` at `position`. A new path sends the one it displaces to the
    // end; a listed path changes places with the one at `position`.
    void AddPathAtPosition(const char* path, int position);
    // Removes `path`; the later paths move up. 1, or 0 if it is not listed.
    int DelPath(const char* path);
    // The path at `index`, or "" outside the list. Valid until the list changes.
    const char* GetPath(int index) const;
    // The place of `path`, or -1.
    int GetPathIndex(const char* path) const;
    int GetNumPaths() const { return m_nPaths; }
    // 1 with the full name in `result` when `name` exists as given or after
    // one of the paths; 0 with `result` emptied.
    int FindFile(const char* name, CString& result) const;

private:
    void Append(const char* path);

    int m_nPaths;
    CStringArray m_paths;
};
