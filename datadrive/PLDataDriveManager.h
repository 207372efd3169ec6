/// \file
/// Resolves virtual file names, drive name '>' file name, to open drives.
///
/// A manager splits a name with its parse function, looks the drive's archive
/// file up along its search paths, opens it on first use and keeps it in a
/// map keyed by the drive name exactly as parsed (case counts: "GFX.DRV" and
/// "gfx.drv" are two entries over one file). When a further drive is to be
/// entered while the map already holds the limit, drives idle for more than
/// the clean-up time and without open streams are closed first. The drives
/// a manager opens commit every change as it is made (SetCommitOnClose): a
/// file closes into the archive, FileErase commits before it returns.
///
/// The library owns one manager, the default for new PLDataFile streams, from
/// the moment it is loaded until it is unloaded: it is constructed before the
/// library writes "Pallas initializing.\n" and destroyed, closing its drives,
/// after "Pallas terminating.\n".
///
/// Threads: GetDataDrive, CleanUp and CloseAll are guarded by the manager's
/// mutex, and PLDataFile::Open holds it until its stream is in its drive, so
/// several threads may open and read files through one manager (the default
/// one included) while idle drives are cleaned up. Set the search paths,
/// default drive name, parse function and clock before other threads use the
/// manager; CloseAll and destruction expect no stream to be open elsewhere.
///
/// Where the behaviour is a choice of this library, docs/behaviour.md says
/// what it does.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/CMapStringToPtr.h"
#include "core/CString.h"
#include "core/PLExport.h"
#include "datadrive/PLPathFinder.h"

class PLDataDrive;

/// Splits a virtual name. On entry both strings hold the whole name; on
/// return `drive` holds the drive part and `file` the file part.
/// \return non-zero when the name had a drive part; for 0 the default drive
///         is used.
typedef int (*DataDriveParseFunc)(CString& drive, CString& file);

/// Told by PLDataDriveManager::CheckForChanges of a drive that changed.
/// \param drive the drive name, as the manager's map keys it; valid during the call.
/// \param user what the caller passed to CheckForChanges.
typedef void (*DataDriveChangedFunc)(const char* drive, void* user);

/// \return seconds since 1970, as time() gives them.
typedef int64_t (*DataDriveClockFunc)();

/// Resolves virtual names to open drives, opening each drive on first use
/// and keeping it in a map by drive name. See the top of this header.
class PALLAS_API PLDataDriveManager {
public:
    /// An empty manager: no drives, no search paths, no default drive name,
    /// DefaultParseFunc, idle time 300 seconds.
    /// \param nMaxDrives drives in the map beyond which opening another first
    ///        runs CleanUp.
    explicit PLDataDriveManager(int nMaxDrives = 20);
    /// Closes every drive (CloseAll); never throws.
    virtual ~PLDataDriveManager();
    PLDataDriveManager(const PLDataDriveManager&) = delete;
    PLDataDriveManager& operator=(const PLDataDriveManager&) = delete;

    /// The open drive for the drive part of a virtual name, opened on first
    /// use along the search paths. Drives it opens commit every change as it
    /// is made (PLDataDrive::SetCommitOnClose).
    /// \param name the virtual name; not kept.
    /// \return the drive, owned by the manager (valid until CleanUp, CloseAll
    ///         or destruction forgets it), or null when it cannot be found or
    ///         opened.
    virtual PLDataDrive* GetDataDrive(const char* name);
    /// Closes and forgets the drives idle for more than the clean-up time
    /// that have no open streams.
    void CleanUp();
    /// Closes and forgets every drive; the first failure to write a
    /// directory is thrown (CFileException) after all are released.
    void CloseAll();
    /// Lets every open drive look for another program's commit
    /// (PLDataDrive::CheckForChanges: one 12-byte read each) and names the
    /// drives whose directory changed since the last call or since they
    /// were opened: another program's commits and this program's own
    /// saves. A game calls it once a frame, say, and loads again what it
    /// took from the drives named.
    /// \param changed called once for each such drive, under the manager's
    ///        mutex (it may open files, but not close drives); may be null.
    /// \param user passed to `changed`.
    /// \return the number of drives named.
    int CheckForChanges(DataDriveChangedFunc changed, void* user);

    /// Appends a search path unless it is listed (PLPathFinder::AddPath).
    /// \param path the prefix, with its trailing separator; copied.
    void AddPath(const char* path) { m_pathFinder.AddPath(path); }
    /// Puts a search path at a place (PLPathFinder::AddPathAtPosition).
    /// \param path the prefix; copied.
    /// \param position the place in the list.
    void AddPathAtPosition(const char* path, int position)
    {
        m_pathFinder.AddPathAtPosition(path, position);
    }
    /// \param index the place in the list.
    /// \return the search path there, or "" (owned by the manager, valid
    ///         until the list changes).
    const char* GetPath(int index) const { return m_pathFinder.GetPath(index); }
    /// Removes a search path.
    /// \param path the prefix, any letter case.
    /// \return 1, or 0 if it is not listed.
    int DelPath(const char* path) { return m_pathFinder.DelPath(path); }
    /// \return the manager's own path finder (owned by the manager).
    PLPathFinder* GetPathFinder() { return &m_pathFinder; }

    /// \return the parse function that splits virtual names.
    DataDriveParseFunc GetParseFunction() const { return m_pfnParse; }
    /// Replaces the parse function.
    /// \param function the new one; null restores DefaultParseFunc.
    /// \return the function it replaces.
    DataDriveParseFunc SetParseFunction(DataDriveParseFunc function);
    /// Sets the drive used for names without a drive part.
    /// \param name the drive name; copied.
    void SetDefaultDataDriveName(const char* name);
    /// \return the default drive name ("" when none was set), owned by the manager.
    const char* GetDefaultDataDriveName() const { return m_strDefaultDriveName; }
    /// Sets how long a drive must be idle before CleanUp closes it.
    /// \param seconds the idle time; an idle time equal to it is not enough.
    void SetCleanUpTimeDiff(int seconds) { m_nCleanUpTimeDiff = seconds; }
    /// Replaces the clock of the idle times.
    /// \param clock the new clock; null restores the system clock.
    /// \return the clock it replaces.
    DataDriveClockFunc SetClockFunction(DataDriveClockFunc clock);
    /// \return the number of drives in the map.
    int GetNumberOfDrives() const
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return m_drives.GetCount();
    }

    /// \return the default manager for new streams (not owned by the caller),
    ///         or null.
    static PLDataDriveManager* GetInstance() { return m_pDefaultManager; }
    /// Makes a manager the default for streams constructed from now on.
    /// \param manager kept, not owned; null leaves new streams without one.
    static void SetInstance(PLDataDriveManager* manager) { m_pDefaultManager = manager; }
    /// Splits at the first '>': `drive` gets what comes before, `file` what
    /// comes after.
    /// \param drive in: the whole name; out: the drive part.
    /// \param file in: the whole name; out: the file part.
    /// \return 1 when there is a '>' and a non-empty file part, else 0 (both
    ///         strings unchanged when there is no '>').
    static int DefaultParseFunc(CString& drive, CString& file);

    /// The library frame's hook at load: constructs the library's own
    /// manager and makes it the default.
    static void ConstructLibraryInstance();
    /// The library frame's hook at unload: destroys the library's manager
    /// (closing its drives); the default becomes null if it was the default.
    static void DestroyLibraryInstance();

protected:
    friend class PLDataFile;

    /// What the map keeps for one open drive; made by GetDataDrive, deleted
    /// with its drive by CleanUp and CloseAll.
    struct DriveRecord {
        int64_t lastUse;     ///< the clock's time when GetDataDrive last opened or gave the drive
        PLDataDrive* drive;  ///< the open drive, owned by the manager
        uint32_t generation; ///< the drive's generation when CheckForChanges last saw it
    };

    /// The drive name `name` stands for: the parse function's drive part,
    /// or the default drive name when it finds none.
    /// \param name a virtual name, not null; not kept.
    /// \return the drive name, as the map's key.
    CString DriveNameOf(const char* name) const;
    /// The entry name `name` stands for: the parse function's file part, or
    /// the whole name when it finds no drive part.
    /// \param name a virtual name, not null; not kept.
    /// \param store keeps the entry name when the parse function made a
    ///        copy of it; the default split points into `name` instead.
    /// \return the entry name, valid while `name` and `store` are.
    const char* EntryNameOf(const char* name, CString& store) const;
    /// \return the time by the manager's clock (seconds since 1970 unless
    ///         SetClockFunction replaced it).
    int64_t Now() const;

    int32_t m_nMaxDrives;           ///< drives in the map beyond which opening another first runs CleanUp
    int32_t m_nCleanUpTimeDiff;     ///< seconds; CleanUp closes drives idle longer than this
    CString m_strDefaultDriveName;  ///< the drive of names without a drive part ("" when none was set)
    PLPathFinder m_pathFinder;      ///< the search paths where drive archives are looked up
    DataDriveParseFunc m_pfnParse;  ///< splits virtual names; never null
    CMapStringToPtr m_drives;       ///< drive name to DriveRecord*, the records owned by the manager
    DataDriveClockFunc clock_;      ///< the clock of the idle times; never null
    /// Guards the map and the drives' records; recursive because a game's
    /// GetDataDrive may call the base one, and PLDataFile::Open holds it.
    mutable std::recursive_mutex mutex_;

    /// The default manager for new streams (not owned), or null.
    static PLDataDriveManager* m_pDefaultManager;
};
