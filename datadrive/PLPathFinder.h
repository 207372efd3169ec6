/// \file
/// An ordered list of path prefixes along which a file is looked for by name.
///
/// A path is a plain text prefix: the name tested is the path followed
/// directly by the file name, so a directory path carries its own trailing
/// separator. Paths are compared case-insensitively and never listed twice
/// (when added through AddPath and AddPathAtPosition); their order is the
/// search order. FindFile tries the name itself first, so the current
/// directory comes before every listed path.
///
/// Where the behaviour is a choice of this library, docs/behaviour.md says
/// what it does.
#pragma once

#include "core/CString.h"
#include "core/PLArray.h"
#include "core/PLExport.h"

/// An ordered list of path prefixes along which a file is looked for by
/// name. See the top of this header.
class PALLAS_API PLPathFinder {
public:
    /// An empty list.
    /// \param nSlots slots reserved for paths (the list grows beyond them).
    explicit PLPathFinder(int nSlots = 4);
    /// Frees the paths.
    virtual ~PLPathFinder();
    PLPathFinder(const PLPathFinder&) = delete;
    PLPathFinder& operator=(const PLPathFinder&) = delete;

    /// Appends a path unless it is already listed (case-insensitively).
    /// \param path the prefix; copied.
    void AddPath(const char* path);
    /// Puts a path at a place. A new path sends the one it displaces to the
    /// end; a listed path changes places with the one at `position`.
    /// \param path the prefix; copied.
    /// \param position the place; past the end counts as the end, negative as 0.
    void AddPathAtPosition(const char* path, int position);
    /// Removes a path; the later paths move up.
    /// \param path the prefix, any letter case.
    /// \return 1, or 0 if it is not listed.
    int DelPath(const char* path);
    /// \param index the place in the list.
    /// \return the path there, or "" outside the list; owned by the list and
    ///         valid until it changes.
    const char* GetPath(int index) const;
    /// \param path the prefix, any letter case.
    /// \return its place in the list, or -1.
    int GetPathIndex(const char* path) const;
    /// \return the number of paths.
    int GetNumPaths() const { return m_nPaths; }
    /// Looks for a file as given, then after each path in order.
    /// \param name the file's name.
    /// \param result receives the full name found, or is emptied.
    /// \return 1 when found, else 0.
    int FindFile(const char* name, CString& result) const;

private:
    void Append(const char* path);

    int m_nPaths;
    CStringArray m_paths;
};
