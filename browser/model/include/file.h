// One handle of the file interface with its own position and a sticky status.
#pragma once

#include <memory>

#include "mobject.h"

class MString;
namespace win32 {
class ReplacementFile;
}

class File : public MObject {
public:
    // The CreateFile arguments; a null attributes pointer takes the default
    // record. The object exists whether or not the file opened: see retStatus.
    File(const char* name, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* security,
         DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
    // Same name and arguments, its own handle; position 0, the other's size.
    File(const File& other);
    File& operator=(const File&) = delete;
    ~File() override;

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override;

    FileStatus close();
    FileStatus store(const void* data, DWORD count, OVERLAPPED* overlapped = nullptr);
    // The flag has no effect (callers pass 1).
    FileStatus read(void* buffer, DWORD count, OVERLAPPED* overlapped = nullptr, int flag = 1);
    FileStatus seek(LONG distance, DWORD moveMethod);
    FileStatus goTo(LONG position);
    // The file's present size, 0 when it cannot be had.
    DWORD retFileSize();
    FileStatus retStatus() const { return status; }
    void setStatus(FileStatus s) { status = s; }
    int setFileTimeDOS(WORD dosDate, WORD dosTime);

    LONG retPosition() const { return position; }
    // Size recorded when the file was opened.
    DWORD retOpenSize() const { return size; }
    const char* retName() const;
    FileStatus retOpenResult() const { return openResult; }
    int isOpen() const { return openFlag; }

protected:
    FileStatus create();

private:
    void finishReplace(bool keep);

    int openFlag = 0;
    FileStatus status = FS_OPENFAILED;
    SECURITY_ATTRIBUTES defaultSecurity{};
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD desiredAccess = 0;
    DWORD shareMode = 0;
    SECURITY_ATTRIBUTES* security = nullptr;
    DWORD creationDisposition = 0;
    DWORD flagsAndAttributes = 0;
    HANDLE templateFile = nullptr;
    LONG position = 0;
    DWORD size = 0;
    MString* name = nullptr;
    FileStatus openResult = FS_OPENFAILED;
    // CREATE_ALWAYS writes go to this file beside the target, renamed over
    // the target when the file closes with status 1.
    std::unique_ptr<win32::ReplacementFile> replacement;
};

// 1 when a file search for the name (wildcards allowed) finds an entry.
int FileExist(const char* name);
int FileExist(MString& name);
