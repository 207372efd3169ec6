// Resolves virtual file names, drive name '>' file name, to open drives.
//
// A manager splits a name with its parse function, looks the drive's archive
// file up along its search paths, opens it on first use and keeps it in a
// map keyed by the drive name exactly as parsed (case counts: "GFX.DRV" and
// "gfx.drv" are two entries over one file). When a further drive is to be
// entered while the map already holds the limit, drives idle for more than
// the clean-up time and without open streams are closed first. The drives
// a manager opens commit every change as it is made (SetCommitOnClose): a
// file closes into the archive, FileErase commits before it returns.
//
// The library owns one manager, the default for new PLDataFile streams, from
// the moment it is loaded until it is unloaded: it is constructed before the
// library writes "Pallas initializing.\n" and destroyed, closing its drives,
// after "Pallas terminating.\n".
//
// Threads: GetDataDrive, CleanUp and CloseAll are guarded by the manager's
// mutex, and PLDataFile::Open holds it until its stream is in its drive, so
// several threads may open and read files through one manager (the default
// one included) while idle drives are cleaned up. Set the search paths,
// default drive name, parse function and clock before other threads use the
// manager; CloseAll and destruction expect no stream to be open elsewhere.
//
// Where the behaviour is a choice of this library, docs/behaviour.md says
// what it does.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/CMapStringToPtr.h"
#include "core/CString.h"
#include "core/PLExport.h"
#include "datadrive/PLPathFinder.h"

class PLDataDrive;

// Splits a virtual name. On entry both strings hold the whole name; on return
// `drive` holds the drive part and `file` the file part. Non-zero when the
// name had a drive part; for 0 the default drive is used.
typedef int (*DataDriveParseFunc)(CString& drive, CString& file);

// Seconds since 1970, as time() gives them.
typedef int64_t (*DataDriveClockFunc)();

class PALLAS_API PLDataDriveManager {
public:
    explicit PLDataDriveManager(int nMaxDrives = 20);
    virtual ~PLDataDriveManager();
    PLDataDriveManager(const PLDataDriveManager&) = delete;
    PLDataDriveManager& operator=(const PLDataDriveManager&) = delete;

    // The open drive for the drive part of `name`, opened on first use; null
    // when it cannot be found or opened. The manager keeps owning it.
    virtual PLDataDrive* GetDataDrive(const char* name);
    // Closes and forgets the drives idle for more than the clean-up time
    // that have no open streams.
    void CleanUp();
    // Closes and forgets every drive.
    void CloseAll();

    void AddPath(const char* path) { m_pathFinder.AddPath(path); }
    void AddPathAtPosition(const char* path, int position)
    {
        m_pathFinder.AddPathAtPosition(path, position);
    }
    const char* GetPath(int index) const { return m_pathFinder.GetPath(index); }
    int DelPath(const char* path) { return m_pathFinder.DelPath(path); }
    PLPathFinder* GetPathFinder() { return &m_pathFinder; }

    DataDriveParseFunc GetParseFunction() const { return m_pfnParse; }
    DataDriveParseFunc SetParseFunction(DataDriveParseFunc function);
    void SetDefaultDataDriveName(const char* name);
    const char* GetDefaultDataDriveName() const { return m_strDefaultDriveName; }
    void SetCleanUpTimeDiff(int seconds) { m_nCleanUpTimeDiff = seconds; }
    // Replaces the clock of the idle times; null restores the system clock.
    // Returns the clock it replaces.
    DataDriveClockFunc SetClockFunction(DataDriveClockFunc clock);
    // Number of drives in the map.
    int GetNumberOfDrives() const
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        return m_drives.GetCount();
    }

    static PLDataDriveManager* GetInstance() { return m_pDefaultManager; }
    static void SetInstance(PLDataDriveManager* manager) { m_pDefaultManager = manager; }
    static int DefaultParseFunc(CString& drive, CString& file);

    // The library frame's hooks for its own manager: construct it and make it
    // the default; destroy it (the default becomes null if it was the
    // default). Called at library load and unload.
    static void ConstructLibraryInstance();
    static void DestroyLibraryInstance();

protected:
    friend class PLDataFile;

    struct DriveRecord {
        int64_t lastUse;
        PLDataDrive* drive;
    };

    // The drive name `name` stands for.
    CString DriveNameOf(const char* name) const;
    int64_t Now() const;

    int32_t m_nMaxDrives;
    int32_t m_nCleanUpTimeDiff;
    CString m_strDefaultDriveName;
    PLPathFinder m_pathFinder;
    DataDriveParseFunc m_pfnParse;
    CMapStringToPtr m_drives;
    DataDriveClockFunc m_pfnClock;
    // Guards the map and the drives' records; recursive because a game's
    // GetDataDrive may call the base one, and PLDataFile::Open holds it.
    mutable std::recursive_mutex m_mutex;

    static PLDataDriveManager* m_pDefaultManager;
};
