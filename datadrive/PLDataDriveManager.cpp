// Resolution of virtual names to open drives, and the library's own manager.
#include "datadrive/PLDataDriveManager.h"

#include <cstring>
#include <exception>

#include "core/PLLibraryFrame.h"
#include "core/internal/PLClock.h"
#include "datadrive/PLDataDrive.h"

// Turns virtual names into open drives. GetDataDrive splits the name, looks the drive part up in
// the map, and on a miss finds the archive, opens it and enters a DriveRecord. The record's
// lastUse, stamped from the replaceable clock, decides what CleanUp closes; its generation decides
// what CheckForChanges reports. These methods and CloseAll hold the same recursive mutex while
// they walk or alter the map. The default manager is a plain static pointer, separate from the
// instance the library owns.
PLDataDriveManager* PLDataDriveManager::m_pDefaultManager = nullptr;

namespace {

// The manager the library constructed at load; the default may be replaced
// by the game, but this one is destroyed at unload whatever the default is.
PLDataDriveManager* g_libraryManager = nullptr;

int64_t SystemClock()
{
    return PLClock::Seconds();
}

}  // namespace

PL_LIBRARY_STATIC_OBJECT(dataDriveManager, &PLDataDriveManager::ConstructLibraryInstance,
                         &PLDataDriveManager::DestroyLibraryInstance)

void PLDataDriveManager::ConstructLibraryInstance()
{
    // A repeated call keeps the existing manager but still makes it the default again.
    if (g_libraryManager == nullptr)
        g_libraryManager = new PLDataDriveManager(20);
    m_pDefaultManager = g_libraryManager;
}

void PLDataDriveManager::DestroyLibraryInstance()
{
    // Both pointers are cleared before the delete, so code running while the drives close cannot
    // reach the dying manager through them. A default set by the game is left alone.
    PLDataDriveManager* manager = g_libraryManager;
    g_libraryManager = nullptr;
    if (m_pDefaultManager == manager)
        m_pDefaultManager = nullptr;
    delete manager;
}

PLDataDriveManager::PLDataDriveManager(int nMaxDrives)
    : m_nMaxDrives(nMaxDrives), m_nCleanUpTimeDiff(300), m_pathFinder(4),
      m_pfnParse(&PLDataDriveManager::DefaultParseFunc), m_drives(10), clock_(&SystemClock)
{
    m_drives.InitHashTable(23);
}

PLDataDriveManager::~PLDataDriveManager()
{
    try {
        CloseAll();
    } catch (...) {
        // A destructor never throws; CloseAll has released every drive.
    }
}

int PLDataDriveManager::DefaultParseFunc(CString& drive, CString& file)
{
    const int split = drive.Find('>');
    if (split < 0)
        return 0;
    // The whole name is copied because drive is overwritten before file is cut from it. "a>b>c"
    // gives "a" and "b>c"; "a>" gives "a" and an empty file, and returns 0 with both strings
    // already changed.
    const CString whole = drive;
    drive = whole.Left(split);
    file = whole.Mid(split + 1);
    return file.IsEmpty() ? 0 : 1;
}

DataDriveParseFunc PLDataDriveManager::SetParseFunction(DataDriveParseFunc function)
{
    const DataDriveParseFunc previous = m_pfnParse;
    // Storing DefaultParseFunc for null keeps the pointer callable and lets DriveNameOf and
    // EntryNameOf recognise the default split by comparing pointers.
    m_pfnParse = function != nullptr ? function : &PLDataDriveManager::DefaultParseFunc;
    return previous;
}

DataDriveClockFunc PLDataDriveManager::SetClockFunction(DataDriveClockFunc clock)
{
    const DataDriveClockFunc previous = clock_;
    clock_ = clock != nullptr ? clock : &SystemClock;
    return previous;
}

void PLDataDriveManager::SetDefaultDataDriveName(const char* name)
{
    m_strDefaultDriveName = name;
}

int64_t PLDataDriveManager::Now() const
{
    return clock_();
}

CString PLDataDriveManager::DriveNameOf(const char* name) const
{
    if (m_pfnParse == &PLDataDriveManager::DefaultParseFunc) {
        // The default split needs no copies of the whole name: the drive is
        // what comes before the first '>', when an entry name follows it.
        const char* split = std::strchr(name, '>');
        // Must agree with DefaultParseFunc: "GFX.DRV>" has no entry name and falls back to the
        // default drive, while ">x" yields an empty drive name, not the default.
        if (split == nullptr || split[1] == '\0')
            return m_strDefaultDriveName;
        return CString(name, static_cast<int>(split - name));
    }
    CString drive(name);
    CString file(name);
    if (!m_pfnParse(drive, file))
        return m_strDefaultDriveName;
    return drive;
}

const char* PLDataDriveManager::EntryNameOf(const char* name, CString& store) const
{
    if (m_pfnParse == &PLDataDriveManager::DefaultParseFunc) {
        const char* split = std::strchr(name, '>');
        return split != nullptr ? split + 1 : name;
    }
    CString drive(name);
    // Starts as the whole name, so a parse function that leaves its file argument alone yields the
    // whole name.
    store = name;
    m_pfnParse(drive, store);
    return store;
}

PLDataDrive* PLDataDriveManager::GetDataDrive(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Held from the lookup to the insertion, so two threads asking for the same new drive cannot
    // both open it. The parse function and the clock run under it too.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const CString driveName = DriveNameOf(name);
    void* found = nullptr;
    if (m_drives.Lookup(driveName, found)) {
        DriveRecord* record = static_cast<DriveRecord*>(found);
        record->lastUse = Now();
        return record->drive;
    }
    CString path;
    if (!m_pathFinder.FindFile(driveName, path))
        return nullptr;
    DriveRecord* record = new DriveRecord{Now(), new PLDataDrive(20), 0};
    int opened = 0;
    // Until the record enters the map nothing else owns it, so both failure paths delete the drive
    // and the record by hand.
    try {
        opened = record->drive->Open(path, 2);
    } catch (...) {
        delete record->drive;
        delete record;
        throw;
    }
    if (!opened) {
        delete record->drive;
        delete record;
        return nullptr;
    }
    // What a game stores through the manager is kept the moment it closes.
    record->drive->SetCommitOnClose(1);
    // Taken after opening, so that CheckForChanges does not report the opening itself as a change.
    record->generation = record->drive->GetGeneration();
    // Runs before the new record is entered, so the new drive is no candidate. The limit is soft:
    // if no drive is idle long enough, the map grows past it.
    if (m_drives.GetCount() >= m_nMaxDrives)
        CleanUp();
    m_drives[driveName] = record;
    return record->drive;
}

void PLDataDriveManager::CleanUp()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    POSITION position = m_drives.GetStartPosition();
    while (position != nullptr) {
        CString key;
        void* value = nullptr;
        // Moves position on to the next entry before this one may be removed, so the walk can
        // continue after RemoveKey.
        m_drives.GetNextAssoc(position, key, value);
        DriveRecord* record = static_cast<DriveRecord*>(value);
        const int64_t now = Now();
        // The comparison is strict: with a limit of 300 and a last use at 1000, the drive stays at
        // 1300 and goes at 1301.
        if (record->drive->GetNumberOfFilesOpen() == 0 &&
            now - record->lastUse > m_nCleanUpTimeDiff) {
            // The drive's destructor writes its directory if it changed.
            delete record->drive;
            delete record;
            m_drives.RemoveKey(key);
        }
    }
}

int PLDataDriveManager::CheckForChanges(DataDriveChangedFunc changed, void* user)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    int count = 0;
    POSITION position = m_drives.GetStartPosition();
    while (position != nullptr) {
        CString key;
        void* value = nullptr;
        m_drives.GetNextAssoc(position, key, value);
        DriveRecord* record = static_cast<DriveRecord*>(value);
        record->drive->CheckForChanges();
        const uint32_t generation = record->drive->GetGeneration();
        // Any difference counts, and several saves since the last look are reported once: 4 then 6
        // is one change.
        if (generation == record->generation)
            continue;
        // Stored before the callback, so a change the callback makes to this drive is noticed by
        // the next call.
        record->generation = generation;
        ++count;
        if (changed != nullptr)
            changed(key, user);
    }
    return count;
}

void PLDataDriveManager::CloseAll()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    std::exception_ptr failure;
    POSITION position = m_drives.GetStartPosition();
    while (position != nullptr) {
        CString key;
        void* value = nullptr;
        m_drives.GetNextAssoc(position, key, value);
        DriveRecord* record = static_cast<DriveRecord*>(value);
        try {
            // Closed explicitly before the delete, so that a failure can be caught and kept here.
            record->drive->Close();
        } catch (...) {
            // Every drive is still released; the first failure is reported.
            if (!failure)
                failure = std::current_exception();
        }
        delete record->drive;
        delete record;
    }
    // Emptied before the rethrow: the records are already deleted, and a later call must not find
    // their pointers.
    m_drives.RemoveAll();
    if (failure)
        std::rethrow_exception(failure);
}
