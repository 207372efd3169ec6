// One open data-drive archive: its header and whole directory in memory, the
// stream it lives in, and the PLDataFile streams open in it.
//
// A drive is created or opened by file name (it then owns its stream) or on
// a stream the caller opened, at that stream's current position, so an
// archive may sit inside a larger file or in memory (CMemFile). New files are
// appended at the end of the data area, over the old directory; the
// directory reaches the archive only through Update, which Close and the
// destructor call.
//
// Choices where the behaviour is open:
//  - Opening checks more than the signature: an archive whose directory the
//    stream cannot hold (dirOffset inside the header or past the stream's
//    end, or numEntries entries running past it) is refused like a wrong
//    signature, before anything is allocated for it. A name that is not
//    terminated within its field is terminated in memory.
//  - Update while a stream of the drive is being written writes nothing (the
//    directory's place is where that stream's data is going); the write is
//    made as soon as the writer closes.
//  - Names longer than 127 characters, or null, are refused by FileCreate.
//  - Create and Open on a drive that is already open close it first.
//  - FileCreate and FileOpen refuse a stream that is already open.
//  - Errors of the platform stream (disk full, read-only archive) reach the
//    caller as CFileException; the drive stays consistent and usable, and
//    stays dirty when its directory could not be written. Close always ends
//    with the drive closed, also when its final Update throws (the exception
//    then reaches the caller). The destructor never throws: a failing save
//    there is dropped.
//  - A failed Open or Create by name releases the stream it made and the
//    name, also when the platform stream throws.
#pragma once

#include <cstdint>

#include "core/PLArray.h"
#include "core/PLExport.h"
#include "datadrive/PLDataDriveFormat.h"

class CFile;
class PLDataFile;

class PALLAS_API PLDataDrive {
public:
    explicit PLDataDrive(int nOpenFiles = 20);
    ~PLDataDrive();
    PLDataDrive(const PLDataDrive&) = delete;
    PLDataDrive& operator=(const PLDataDrive&) = delete;

    // A new archive file of that name (an existing file is emptied). 1, or 0
    // when the file cannot be created.
    int Create(const char* name);
    // A new archive at the current position of the caller's stream. 1.
    int Create(CFile* file);
    // The archive file of that name, read-write or else read-only. 1, or 0
    // when it cannot be opened or is not a valid archive.
    int Open(const char* name, uint32_t mode);
    // The archive starting at the current position of the caller's stream.
    // 1, or 0 when it is not a valid archive (the stream stays open).
    int Open(CFile* file, uint32_t mode);
    // Closes the streams open in the drive, writes the directory if it
    // changed and releases everything. 1.
    int Close();
    // Writes the directory and header when they changed. 1.
    int Update();

    // The entry of that name (erased or not), or null.
    dd_FileEntry* FindFilename(const char* name);
    // Entry `index` in the directory's present order, or null.
    dd_FileEntry* GetEntry(int index);
    int GetNumberOfEntries() const;
    int GetNumberOfFilesOpen() const;
    const char* GetName() const { return m_pszName; }
    CFile* GetFile() const { return m_pFile; }

    // Creates or replaces `name` and opens `file` on it for writing; one
    // writer per drive. `time` is the creation time to store, or null for
    // now. 1, or 0.
    int FileCreate(const char* name, PLDataFile* file, const dd_FileTime* time);
    // Opens `file` on `name` for reading. 1, or 0.
    int FileOpen(const char* name, PLDataFile* file);
    // Takes `file` out of the drive. 1, or 0 if it is not open in it.
    int FileClose(PLDataFile* file);
    // Closes every stream open in the drive.
    void FileCloseAll();
    // Marks `name` erased. 1, or 0 if it is missing, erased or open.
    int FileErase(const char* name);

private:
    friend class PLDataFile;

    bool IsOpen() const { return m_pFile != nullptr; }
    int CreateStream(CFile* file);
    int OpenStream(CFile* file, uint32_t mode);
    int OpenOrRelease(CFile* file, uint32_t mode);
    void Release();
    PLDataFile* Writer() const;
    bool GrowDirectory();
    void AddOpenFile(PLDataFile* file);
    void WriteDirectoryNow();
    // Bytes of the stream from the archive start on, as far as the drive
    // knows them: the stream's length at opening, extended by every write of
    // the drive (kept here so that reads need no query of the stream).
    uint64_t Available() const;
    void NoteWritten(uint64_t end);

    char* m_pszName;
    dd_FileEntry* m_pEntries;
    dd_Header m_header;
    int32_t m_nEntriesAllocated;
    bool m_bOwnFile;
    CFile* m_pFile;
    uint32_t m_nBase;
    uint32_t m_dwMode;
    int32_t m_nFilesOpen;
    bool m_bDirty;
    CPtrArray m_openFiles;
    // Update was asked for while a stream was being written.
    bool m_bUpdatePending;
    // The stream's known length; see Available.
    uint64_t m_nStreamEnd;
};
