/*
 * Produces a thumbnail bitmap for a picture file and can keep it on disk as a cache file. The
 * constructors store the wanted sizes and flags and then call getData, which reads the cache file
 * if it still belongs to the picture and has the wanted size, and otherwise decodes the picture
 * and shrinks it. An on-disk size of -1 by -1 asks for the full picture and leaves the cache
 * unused. The base class holds one file name that serves both picture and cache, so it is switched
 * before a read. picturePresent carries the outcome from step to step.
 */
#include "mosaicfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codecs/pcd_icon.h"

namespace browser {

// A null path gives false before anything is looked up, and a folder or a missing file gives false
// as well.
bool is_regular_file(const char* path) {
    struct stat st {};
    return path && win32::stat_path(path, st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace browser

namespace {

// Whether `a` and `b` name one file that exists.
bool sameFile(const std::string& a, const std::string& b) {
    // Device and inode are compared, not spelling, so two different paths to one file still match.
    // A path that can't be looked up gives false, which is the usual answer for a cache file not
    // yet written.
    struct stat sa {}, sb {};
    return win32::stat_path(a, sa) == 0 && win32::stat_path(b, sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The check a cache file carries, in its file header's two reserved words,
// of the picture it was made from: that file's inode, size and modification
// time, so that it stands for that very file and for no other that comes to
// bear its name (a folder put in the place of another, a file copied over
// with an older time). Never 0, which files of no such check hold.
std::uint32_t sourceCheck(const win32::FileIdentity& id) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t v : {id.inode, static_cast<std::uint64_t>(id.size), static_cast<std::uint64_t>(id.mtime_sec),
                            static_cast<std::uint64_t>(id.mtime_nsec)}) {
        // Each value is mixed into the state left by the ones before it, so their order counts
        // too. Changing the order or a constant makes existing cache files fail their check and be
        // built again.
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 27;
    }
    // Folds the upper half onto the lower, so that all 64 bits have a part in the 32 that are
    // kept.
    const auto check = static_cast<std::uint32_t>(h ^ (h >> 32));
    return check ? check : 1;
}

// Joins the two 16-bit words again, low word first, as createThumbnail splits them: 0x12345678 is
// stored as 0x5678 and 0x1234. The cast before the shift keeps the arithmetic unsigned.
std::uint32_t checkIn(const BITMAPFILEHEADER& h) {
    return static_cast<std::uint32_t>(h.bfReserved1) | static_cast<std::uint32_t>(h.bfReserved2) << 16;
}

}  // namespace

// The number returned picks the decoder in getDataOfBase. Only all-upper or all-lower extensions
// match, so ".Gif" gives 8, as do a null path and an unlisted extension; 8 leads to the question
// mark icon.
int MosaicFile::kindOf(const char* path) {
    win32::SplitPath parts = win32::split_path(path ? path : "");
    const std::string& e = parts.ext;
    if (e == ".GIF" || e == ".gif") return 1;
    if (e == ".BMP" || e == ".bmp") return 2;
    if (e == ".ZQB" || e == ".zqb") return 3;
    if (e == ".JPG" || e == ".jpg") return 4;
    if (e == ".PCX" || e == ".pcx" || e == ".PCD" || e == ".pcd" || e == ".TIF" || e == ".tif") return 5;
    if (e == ".WMF" || e == ".wmf") return 6;
    if (e == ".ICO" || e == ".ico") return 7;
    return 8;
}

// Without a folder the cache file lies beside the picture. With one, the picture's own path is
// repeated below it: "/pics/cat.gif" and "/cache/" give "/cache/pics/cat.gif.TMB". The extension
// stays in the name, so cat.gif and cat.jpg don't share a cache file.
std::string MosaicFile::cachePath(const char* picture, const char* folder) {
    win32::SplitPath parts = win32::split_path(picture ? picture : "");
    std::string dir = parts.dir;
    std::string name = parts.fname + parts.ext + ".TMB";
    if (!folder || !*folder) return dir + name;
    std::string f = win32::native_path(folder);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    if (dir.empty() || dir.front() != '/') dir = "/" + dir;
    if (dir.back() != '/') dir += "/";
    // A root folder adds nothing, since dir already begins with a slash; otherwise the result
    // would start with two.
    if (f == "/") f.clear();
    return f + dir + name;
}

MosaicFile::MosaicFile(HWND window, const char* path, const char* folder, int odCx, int odCy, int tCx, int tCy,
                       DWORD rop, int store, int hi, int reduce, int exact, int* fromCacheOut) {
    // Has to come first: it zeroes the sizes and flags and nulls the pointers that the lines below
    // fill in.
    clear();
    defTyp();
    setOwner(window, window ? GetWindowInstance(window) : nullptr, rop);
    onDiskCx = odCx;
    onDiskCy = odCy;
    thumbCx = tCx;
    thumbCy = tCy;
    storeFlag = store;
    hiColorFlag = hi;
    reduceFlag = reduce;
    exactFlag = exact;
    if (folder) cacheFolder = new MString(folder);
    picturePath.replace(path ? path : "");
    setFileName(path);
    picturePresent = 1;
    picturePresent = getData();
    if (fromCacheOut) *fromCacheOut = fromCache;
}

// No pixels are copied. The settings are taken over and getData runs again, so a copy costs a
// cache read or a decode and shows the file as it is now, which may differ from what the other
// object holds.
MosaicFile::MosaicFile(const MosaicFile& other) : CBrennFmt2Bmp() {
    clear();
    defTyp();
    setOwner(other.hWnd, other.hInst, other.rop);
    onDiskCx = other.onDiskCx;
    onDiskCy = other.onDiskCy;
    thumbCx = other.thumbCx;
    thumbCy = other.thumbCy;
    storeFlag = other.storeFlag;
    hiColorFlag = other.hiColorFlag;
    reduceFlag = other.reduceFlag;
    exactFlag = other.exactFlag;
    kind = other.kind;
    if (other.cacheFolder) cacheFolder = new MString(*other.cacheFolder);
    picturePath.replace(other.picturePath.getS());
    setFileName(other.picturePath.getS());
    picturePresent = 1;
    picturePresent = getData();
}

MosaicFile::~MosaicFile() {
    delete cacheFile;
    delete cacheFolder;
}

void MosaicFile::defTyp() { setTyp("MosaicFile"); }

MObject* MosaicFile::retMemCopyOfMyself() const { return new MosaicFile(*this); }

// Nulls the two strings without deleting them, so it is meant for an object that owns nothing yet,
// as at the start of the constructors.
void MosaicFile::clear() {
    thumbCx = thumbCy = onDiskCx = onDiskCy = 0;
    storeFlag = exactFlag = hiColorFlag = reduceFlag = 0;
    kind = 0;
    fromCache = 0;
    cacheFolder = nullptr;
    cacheFile = nullptr;
    CBrennFmt2Bmp::clear();
}

void MosaicFile::releasePicture() {
    freePicture();
    releaseCodecDib();
}

int MosaicFile::getData() {
    const char* picture = picturePath.getS();
    std::string cache = cachePath(picture, cacheFolder ? cacheFolder->getS() : nullptr);
    delete cacheFile;
    cacheFile = new MString(cache.c_str());
    std::size_t slash = cache.find_last_of('/');
    cacheSubFolder.replace(slash == std::string::npos ? "" : cache.substr(0, slash + 1).c_str());
    kind = kindOf(picture);

    if (onDiskCx == -1 && onDiskCy == -1) {
        picturePresent = getDataOfBase();
        return picturePresent;
    }
    // The cache file is read through its folder held open: a folder swapped
    // on the way meanwhile is never read from.
    const win32::HeldFolder held = win32::HeldFolder::parent_of(cache);
    // If the folder can't be held, the path stays empty and the code goes on as if there were no
    // cache file.
    const std::string reached = held.ok() ? held.path_of(held.name()) : std::string();
    struct stat st {};
    // lstat doesn't follow a symbolic link, so a link in the cache file's place fails the S_ISREG
    // test below and is not read as a thumbnail.
    if (!reached.empty() && ::lstat(reached.c_str(), &st) == 0) {
        fromCache = 1;
        // Only a cache file made from the very file the path names now stands for it.
        const bool standsFor = S_ISREG(st.st_mode) && madeFromPictureNow(reached.c_str());
        // With hiColorFlag off, a cache file of more than 256 colours is not loaded: the call
        // reports 1 although no bitmap is held.
        if (!hiColorFlag && standsFor && isTmbHiColor(reached.c_str())) {
            releasePicture();
            picturePresent = 1;
            return picturePresent;
        }
        if (standsFor && cacheFits(reached.c_str())) return picturePresent;
        fromCache = 0;
        // The rejected cache bitmap goes first, then the name returns to the picture.
        // createThumbnail sets no name itself for kind 8, so without this the object would keep
        // the cache file's name.
        releasePicture();
        setFileName(picture);
        // createThumbnail returns 1 on every path, so hasPicture is what really decides.
        picturePresent = createThumbnail() && hasPicture();
        return picturePresent;
    }
    fromCache = 0;
    picturePresent = createThumbnail() && hasPicture();
    return picturePresent;
}

// The identity is taken from the opened descriptor, so it describes the file that was really
// opened, and a picture that can't be opened counts as not seen. On failure id is left as it was.
int MosaicFile::pictureNow(win32::FileIdentity& id) const {
    const int fd = win32::open_for_reading(picturePath.getS());
    struct stat st {};
    const bool seen = fd >= 0 && ::fstat(fd, &st) == 0;
    if (fd >= 0) ::close(fd);
    if (seen) id = win32::identity_of(st);
    return seen;
}

int MosaicFile::madeFromPictureNow(const char* cache) const {
    win32::FileIdentity now;
    std::string head;
    // Only the file header's length is asked for, which is enough for the check; a shorter file is
    // refused.
    if (!pictureNow(now) || !win32::read_regular_file(cache, head, sizeof(BITMAPFILEHEADER)) ||
        head.size() < sizeof(BITMAPFILEHEADER))
        return 0;
    BITMAPFILEHEADER h{};
    std::memcpy(&h, head.data(), sizeof h);
    return checkIn(h) == sourceCheck(now);
}

// Reads the cache file (a regular file) and tells whether it may stand for
// the picture.
int MosaicFile::cacheFits(const char* cache) {
    // The read goes through the path in the held folder. Afterwards the ordinary cache path is put
    // back, because the held one is of use only while getData keeps the folder open.
    setFileName(cache);
    const int read = BitmapFile::getData();
    setFileName(cacheFile->getS());
    if (!read || !infoHeader) {
        picturePresent = 0;
        return 0;
    }
    picturePresent = 1;
    const BITMAPINFOHEADER& h = *infoHeader;
    int w = h.biWidth, hh = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (exactFlag) return w == onDiskCx && hh == onDiskCy;
    // createThumbnail leaves the source's width and height in these two fields, so their quotient
    // is the picture's true ratio. For an 800x600 source, 1.333 is stored: a 100x75 thumbnail fits
    // a wanted width of 100, while 100x50, with ratio 2.0, is off by more than 0.05 and is
    // rejected.
    double stored = h.biYPelsPerMeter == 0 ? 0.0
                                          : static_cast<double>(h.biXPelsPerMeter) / static_cast<double>(h.biYPelsPerMeter);
    double ratio = hh == 0 ? 0.0 : static_cast<double>(w) / static_cast<double>(hh);
    return (w == onDiskCx || hh == onDiskCy) && ratio + 0.05 >= stored && ratio - 0.05 <= stored;
}

int MosaicFile::isTmbHiColor(const char* cache) {
    BITMAPINFOHEADER h{};
    if (!BitmapFile::RetStatus(cache, &h)) return 0;
    std::uint32_t bits = static_cast<std::uint32_t>(h.biBitCount) * static_cast<std::uint32_t>(h.biPlanes);
    // Shifting a 32-bit value by 32 or more is undefined, so such depths give 0 and don't count as
    // hi-colour. 8 bits give 256, which is not above the limit; 24 bits give 16777216, which is.
    std::uint32_t power = bits >= 32 ? 0u : (1u << bits);
    return static_cast<std::int32_t>(power) > 256;
}

// Decodes the picture itself with the reader chosen by kind. On failure the bitmap is released, so
// no half-read picture stays behind.
int MosaicFile::getDataOfBase() {
    const char* picture = picturePath.getS();
    setFileName(picture);
    if (kind == 8 || !browser::is_regular_file(picture)) {
        releasePicture();
        return 0;
    }
    int ok = 0;
    switch (kind) {
    case 1: ok = CGif2Bmp::getData(); break;
    case 2: ok = BitmapFile::getData(); break;
    case 3: ok = CParlandoBitmap::getData(); break;
    case 4:
        // A thumbnail is shrunk while decoding (the same pixels, far fewer rows).
        if (onDiskCx == -1 && onDiskCy == -1) setShrinkWhileDecoding(0, 0);
        else setShrinkWhileDecoding(onDiskCx, onDiskCy);
        ok = CJpegGroup2Bmp::getData();
        break;
    case 5: ok = CBrennFmt2Bmp::getData(); break;
    case 6: {
        int w = onDiskCx, h = onDiskCy;
        // With no size given, the metafile is drawn to fill the window's client area; without a
        // window both values stay -1.
        if (w == -1 && h == -1 && hWnd) {
            RECT rc{};
            GetClientRect(hWnd, &rc);
            w = rc.right;
            h = rc.bottom;
        }
        setBmpSizeAndTyp(w, h, BT_24, 0xC0C0C0);
        ok = CMeta2Bmp::getData();
        break;
    }
    case 7: {
        HICON icon = LoadIconFile(picture, hInst);
        if (icon) {
            createBitmapFromIcon(icon);
            ok = hasPicture() && memHandle != nullptr;
        }
        break;
    }
    default: break;
    }
    if (!ok) releasePicture();
    picturePresent = ok;
    return ok;
}

int MosaicFile::createThumbnail() {
    // The file the thumbnail is made from, as it was read: the cache file
    // is tied to it, not to what the path may name by the time it is written.
    win32::FileIdentity source;
    bool tied = false;
    if (kind == 8) {
        createBitmapFromIcon(LoadIcon(nullptr, IDI_QUESTION));
        tied = pictureNow(source);
    } else {
        // Must exist before the decoding starts, since it gathers the identities of the files read
        // during its life.
        const win32::ReadRecord reads;
        picturePresent = getDataOfBase();
        const std::vector<win32::FileIdentity>& read = reads.files();
        // If the path came to name another file between two reads, the identities differ and tied
        // stays false: the thumbnail is still used but not stored.
        tied = !read.empty() && std::all_of(read.begin(), read.end(),
                                            [&](const win32::FileIdentity& f) { return f == read.front(); });
        if (tied) source = read.front();
    }
    if (!picturePresent || !infoHeader) return 1;
    // With hiColorFlag off, a 24-bit picture is kept as decoded, neither resized here nor stored.
    if (!hiColorFlag && infoHeader->biBitCount == 24) {
        picturePresent = 1;
        return 1;
    }
    int W = infoHeader->biWidth, H = infoHeader->biHeight < 0 ? -infoHeader->biHeight : infoHeader->biHeight;
    // A JPEG may have been shrunk while it was decoded.
    bool shrunk = kind == 4 && retSourceWidth() > 0 && (retSourceWidth() != W || retSourceHeight() != H);
    // From here W and H mean the source's size, so that the size test and the stored ratio don't
    // rest on the already reduced bitmap.
    if (shrunk) {
        W = retSourceWidth();
        H = retSourceHeight();
    }
    // Both sides must exceed the wanted size. With 100x100 wanted, a 400x80 picture stays as it
    // is, because 100 < 80 fails.
    if (onDiskCx < W && onDiskCy < H) {
        infoHeader->biXPelsPerMeter = W;
        infoHeader->biYPelsPerMeter = H;
        struct stat st {};
        if (win32::stat_path(picturePath.getS(), st) == 0)
            infoHeader->biClrImportant = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_atim.tv_sec));
        if (!shrunk) reSizeSmaller(onDiskCx, onDiskCy, exactFlag);
    }
    if (storeFlag && tied && fileHeader) {
        // The check must be in the header before the file is written, as madeFromPictureNow
        // compares it on the next load. The result of the write is ignored, so a failed store
        // still leaves a usable thumbnail in memory.
        const std::uint32_t check = sourceCheck(source);
        fileHeader->bfReserved1 = static_cast<WORD>(check & 0xFFFFu);
        fileHeader->bfReserved2 = static_cast<WORD>(check >> 16);
        storeToDisk(cacheFile->getS());
    }
    return 1;
}

// Draws the icon on a white 24-bit bitmap and destroys the handle at the end, so the caller must
// not use it afterwards.
void MosaicFile::createBitmapFromIcon(HICON icon) {
    int w = thumbCx == -1 ? 32 : thumbCx;
    int h = thumbCy == -1 ? 32 : thumbCy;
    releasePicture();
    picturePresent = CreateDataBlank(w, h, BT_24, 0);
    if (picturePresent && infoHeader && pixels) {
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bm = CreateCompatibleBitmap(screen, w, h);
        HGDIOBJ old = SelectObject(mem, bm);
        RECT rc{0, 0, w, h};
        FillRect(mem, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Centres a 32-pixel icon: a width of 100 gives x = 34, a width of 32 gives 0.
        if (icon) DrawIcon(mem, w / 2 - 16, h / 2 - 16, icon);
        // The bitmap must be out of the device context before GetDIBits reads it and DeleteObject
        // frees it.
        SelectObject(mem, old);
        GetDIBits(mem, bm, 0, static_cast<UINT>(h), pixels, reinterpret_cast<BITMAPINFO*>(infoHeader),
                  DIB_RGB_COLORS);
        DeleteObject(bm);
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
        rebuildDeviceBitmap();
    }
    if (icon) DestroyIcon(icon);
}

// The refusals come before the base class writes anything. A target without a folder part skips
// the folder step.
FileStatus MosaicFile::storeToDisk(const char* target) {
    if (!target) return FS_WRITEFAILED;
    std::string t = win32::native_path(target);
    // Never over the picture itself.
    if (sameFile(t, picturePath.getS())) return FS_WRITEFAILED;
    std::size_t slash = t.find_last_of('/');
    // The cache tree is the user's alone.
    if (slash != std::string::npos && slash > 0 && !win32::make_folders(t.substr(0, slash), 0700))
        return FS_WRITEFAILED;
    return BitmapFile::storeToDisk(t.c_str());
}
