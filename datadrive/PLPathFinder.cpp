// Search paths of the data drives.
#include "datadrive/PLPathFinder.h"

#include "core/PLStringUtil.h"
#include "core/internal/PLFileAccess.h"

// Keeps the listed prefixes packed in slots 0 to m_nPaths - 1 of an array that may be longer, and
// tries them in that order when looking for a file. Adding, moving and deleting all find a listed
// path through GetPathIndex, so they share its case-insensitive match.
PLPathFinder::PLPathFinder(int nSlots) : m_nPaths(0)
{
    m_paths.SetSize(nSlots > 0 ? nSlots : 0);
}

PLPathFinder::~PLPathFinder() = default;

void PLPathFinder::Append(const char* path)
{
    // Writes at m_nPaths, not at the array's end, because reserved slots count in the array's
    // size: with 4 reserved, the first path takes slot 0.
    m_paths.SetAtGrow(m_nPaths, path);
    ++m_nPaths;
}

void PLPathFinder::AddPath(const char* path)
{
    if (path == nullptr || GetPathIndex(path) >= 0)
        return;
    Append(path);
}

void PLPathFinder::AddPathAtPosition(const char* path, int position)
{
    if (path == nullptr)
        return;
    if (position < 0)
        position = 0;
    const int index = GetPathIndex(path);
    if (index < 0) {
        if (position >= m_nPaths) {
            Append(path);
            return;
        }
        // The displaced path goes to the end, so the list keeps no gap.
        const CString displaced = m_paths[position];
        // Putting X at 1 in A, B, C gives A, X, C, B.
        m_paths[position] = path;
        Append(displaced);
        return;
    }
    // A listed path means m_nPaths is at least 1, so the clamped position is valid: with 3 paths,
    // 9 becomes 2.
    if (position >= m_nPaths)
        position = m_nPaths - 1;
    const CString other = m_paths[position];
    m_paths[position] = m_paths[index];
    m_paths[index] = other;
}

int PLPathFinder::DelPath(const char* path)
{
    const int index = GetPathIndex(path);
    if (index < 0)
        return 0;
    for (int i = index; i + 1 < m_nPaths; ++i)
        m_paths[i] = m_paths[i + 1];
    --m_nPaths;
    // The array keeps its size, so the vacated slot is emptied of its leftover text.
    m_paths[m_nPaths].Empty();
    return 1;
}

const char* PLPathFinder::GetPath(int index) const
{
    if (index < 0 || index >= m_nPaths)
        return "";
    return m_paths[index];
}

int PLPathFinder::GetPathIndex(const char* path) const
{
    if (path == nullptr)
        return -1;
    for (int i = 0; i < m_nPaths; ++i)
        if (PLStricmp(m_paths[i], path) == 0)
            return i;
    return -1;
}

int PLPathFinder::FindFile(const char* name, CString& result) const
{
    // A copy, so that `name` may be the text of `result` itself.
    const CString wanted(name);
    if (PLFileAccess::Resolve(wanted, result))
        return 1;
    for (int i = 0; i < m_nPaths; ++i)
        if (PLFileAccess::Resolve(m_paths[i] + wanted, result))
            return 1;
    result.Empty();
    return 0;
}
