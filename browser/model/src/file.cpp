// File: the Win32 file calls with an own position and a sticky status.
#include "file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mstring.h"
#include "win32/filetime.h"
#include "win32/files.h"

// Opens a Win32 file on construction, then reads, writes and seeks through one handle while
// keeping position and status beside it. A failure stays in status: store and read refuse to go on
// until a successful seek or close sets FS_OK again. For CREATE_ALWAYS the data goes into a
// replacement file, which takes the target's place in close, and only if status is still FS_OK by
// then. The constructors set the name before create, which opens by it.
File::File(const char* fileName, DWORD access, DWORD share, SECURITY_ATTRIBUTES* sec, DWORD disposition,
           DWORD flags, HANDLE templ) {
    clear();
    defTyp();
    defaultSecurity.nLength = 12;
    defaultSecurity.lpSecurityDescriptor = nullptr;
    defaultSecurity.bInheritHandle = TRUE;
    desiredAccess = access;
    shareMode = share;
    security = sec ? sec : &defaultSecurity;
    creationDisposition = disposition;
    flagsAndAttributes = flags;
    templateFile = templ;
    name = new MString(fileName ? fileName : "");
    openResult = create();
    size = retFileSize();
}

File::File(const File& other) : MObject(other) {
    clear();
    defTyp();
    defaultSecurity = other.defaultSecurity;
    desiredAccess = other.desiredAccess;
    shareMode = other.shareMode;
    // If the other object points at its own default block, the copy must point at its own too, or
    // the pointer would dangle once the other object is destroyed.
    security = other.security == &other.defaultSecurity ? &defaultSecurity : other.security;
    creationDisposition = other.creationDisposition;
    flagsAndAttributes = other.flagsAndAttributes;
    templateFile = other.templateFile;
    name = new MString(other.name ? other.name->getS() : "");
    openResult = create();
    size = other.size;
    position = 0;
}

File::~File() {
    close();
    delete name;
    name = nullptr;
    replacement.reset();
}

void File::defTyp() { setTyp("File"); }

MObject* File::retMemCopyOfMyself() const { return new File(*this); }

void File::clear() {
    desiredAccess = shareMode = creationDisposition = flagsAndAttributes = 0;
    security = nullptr;
    templateFile = nullptr;
    position = 0;
    openResult = FS_NOPICTURE;
    name = nullptr;
}

const char* File::retName() const { return name ? name->getS() : ""; }

FileStatus File::create() {
    const char* target = retName();
    if (creationDisposition == CREATE_ALWAYS) {
        // Written beside the target and renamed over it once complete.
        auto file = std::make_unique<win32::ReplacementFile>(target);
        handle = INVALID_HANDLE_VALUE;
        if (file->ok()) {
            // Written through the fresh file's own descriptor, never by its name.
            handle = win32::handle_from_fd(file->dup_fd());
            if (handle != INVALID_HANDLE_VALUE) replacement = std::move(file);
        }
    } else {
        handle = CreateFile(target, desiredAccess, shareMode, security, creationDisposition, flagsAndAttributes,
                            templateFile);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        openFlag = 0;
        status = FS_OPENFAILED;
        openResult = FS_OPENFAILED;
        return FS_OPENFAILED;
    }
    openFlag = 1;
    status = FS_OK;
    openResult = FS_OK;
    return FS_OK;
}

void File::finishReplace(bool keep) {
    if (!replacement) return;
    // With keep false the short-circuit skips commit and ok is true, so a deliberate discard is
    // not reported as a failure.
    const bool ok = !keep || replacement->commit();
    replacement.reset();  // an uncommitted file goes
    if (!ok) {
        status = FS_CLOSEFAILED;
        openResult = FS_CLOSEFAILED;
    }
}

FileStatus File::close() {
    if (openFlag) {
        if (!CloseHandle(handle)) {
            status = FS_CLOSEFAILED;
            openResult = FS_CLOSEFAILED;
            return FS_CLOSEFAILED;
        }
        handle = INVALID_HANDLE_VALUE;
        openFlag = 0;
        // Taken before status is reset below. An earlier failed write, or even FS_EOF, means that
        // the target is not replaced.
        bool keep = status == FS_OK;
        if (replacement) {
            finishReplace(keep);
            // With keep set, status was FS_OK on entry, so FS_CLOSEFAILED can only come from a
            // failed commit.
            if (keep && status == FS_CLOSEFAILED) return FS_CLOSEFAILED;
        }
    }
    openFlag = 0;
    status = FS_OK;
    openResult = FS_OK;
    return FS_OK;
}

FileStatus File::store(const void* data, DWORD count, OVERLAPPED* overlapped) {
    if (status != FS_OK) return status;
    DWORD got = 0;
    // A short write is a failure too: if 12 of 20 bytes are written, position stays where it was.
    if (!WriteFile(handle, data, count, &got, overlapped) || got < count) {
        status = FS_WRITEFAILED;
        openResult = FS_WRITEFAILED;
        return status;
    }
    position += static_cast<LONG>(count);
    status = FS_OK;
    openResult = FS_OK;
    return status;
}

// FS_EOF comes with the read that reaches the size taken at open, not with the one after it. With
// size 10, reading 4 gives FS_OK, reading 6 more delivers the bytes with FS_EOF, and a third read
// gives FS_READFAILED.
FileStatus File::read(void* buffer, DWORD count, OVERLAPPED* overlapped, int /*flag*/) {
    if (status == FS_EOF) {
        status = FS_READFAILED;
        return status;
    }
    if (status != FS_OK) return status;
    DWORD got = 0;
    if (count == 0 || !buffer || !ReadFile(handle, buffer, count, &got, overlapped)) {
        status = FS_READFAILED;
        return status;
    }
    if (got == 0) {
        status = FS_EOF;
        return status;
    }
    // The bytes of a short read are counted before the failure is reported, so position matches
    // what arrived.
    position = static_cast<LONG>(static_cast<std::int64_t>(position) + got);
    if (got < count) {
        status = FS_READFAILED;
        return status;
    }
    if (static_cast<std::int64_t>(position) < static_cast<std::int64_t>(size)) status = FS_OK;
    else if (static_cast<std::int64_t>(position) == static_cast<std::int64_t>(size)) status = FS_EOF;
    else status = FS_OK;
    return status;
}

// Success clears the sticky status, FS_EOF and earlier failures included. A closed file fails
// without a Win32 call.
FileStatus File::seek(LONG distance, DWORD moveMethod) {
    DWORD r = openFlag ? SetFilePointer(handle, distance, nullptr, moveMethod) : INVALID_SET_FILE_POINTER;
    if (r == INVALID_SET_FILE_POINTER) {
        status = FS_SEEKFAILED;
        openResult = FS_SEEKFAILED;
        return status;
    }
    position = static_cast<LONG>(r);
    status = FS_OK;
    openResult = FS_OK;
    return status;
}

FileStatus File::goTo(LONG pos) { return seek(pos, FILE_BEGIN); }

// Closed, failing and empty files give 0 alike, so the size alone does not tell them apart.
DWORD File::retFileSize() {
    if (!openFlag) return 0;
    DWORD s = GetFileSize(handle, nullptr);
    return s == INVALID_FILE_SIZE ? 0 : s;
}

int File::setFileTimeDOS(WORD dosDate, WORD dosTime) {
    if (!openFlag) return 0;
    FILETIME ft{};
    if (!DosDateTimeToFileTime(dosDate, dosTime, &ft)) return 0;
    return SetFileTime(handle, &ft, &ft, &ft);
}

int FileExist(const char* fileName) {
    if (!fileName) return 0;
    WIN32_FIND_DATA data{};
    HANDLE h = FindFirstFile(fileName, &data);
    // The found data is not looked at, so the kind of entry makes no difference.
    if (h == INVALID_HANDLE_VALUE) return 0;
    FindClose(h);
    return 1;
}

int FileExist(MString& fileName) { return FileExist(fileName.getS()); }
