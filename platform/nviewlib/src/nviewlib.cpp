// NViewLibLoad / NViewLibSaveAsJPG and the calling thread's current picture.
#include "nviewlib.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "decoders.h"
#include "file_data.h"
#include "jpeg_write.h"
#include "win32/gdi.h"
#include "win32/memory.h"

namespace nview {

namespace {

// The picture of the thread's last successful load. It shares its rows with
// the handle, so it outlives DeleteObject of the handle until the next load.
thread_local std::unique_ptr<Picture> t_current;

HBITMAP make_dib_section(const Picture& p) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = p.width;
    bmi.bmiHeader.biHeight = p.height;  // bottom-up
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    bmi.bmiHeader.biSizeImage = static_cast<DWORD>(p.size_bytes());
    return CreateDIBSectionShared(&bmi, p.bits, p.size_bytes());
}

// The folder part of `path` with its final '/', or "" for the current folder.
std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A new file of a name no one else has, beside the target, created with
// 0666 so that the umask applies as to any new file.
int create_temp_beside(const std::string& folder, std::string& name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto tick = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".nview-%d-%u-%llx.tmp", static_cast<int>(::getpid()),
                      counter.fetch_add(1, std::memory_order_relaxed), tick & 0xFFFFFFull);
        name = folder + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

bool save_current(const Picture& p, int quality, const char* path) {
    const std::string target(path);
    struct stat st {};
    const bool replacing = ::stat(path, &st) == 0;
    if (replacing && S_ISDIR(st.st_mode)) return false;  // rename could never put a file there

    std::string temp;
    const int fd = create_temp_beside(folder_of(target), temp);
    if (fd < 0) return false;
    bool ok = true;
    // A replaced file keeps its permission bits.
    if (replacing && S_ISREG(st.st_mode)) ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    std::FILE* f = ok ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        ::close(fd);
        ok = false;
    } else {
        ok = write_jpeg(p, quality, f);
        ok = std::fflush(f) == 0 && ok;
        ok = ok && ::fsync(::fileno(f)) == 0;
        ok = std::fclose(f) == 0 && ok;
    }
    ok = ok && ::rename(temp.c_str(), path) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

Format sniff_format(const std::uint8_t* d, std::size_t n) {
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Format::Jpeg;
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') return Format::Bmp;
    if (n >= 3 && d[0] == 0x0A && d[1] == 5 && d[2] == 1) return Format::Pcx;
    if (tga_header_plausible(d, n)) return Format::Tga;
    return Format::Unknown;
}

bool decode_picture(const std::uint8_t* data, std::size_t size, Picture& out) {
    switch (sniff_format(data, size)) {
    case Format::Jpeg:
        return decode_jpeg(data, size, out);
    case Format::Bmp:
        return decode_bmp(data, size, out);
    case Format::Pcx:
        return decode_pcx(data, size, out);
    case Format::Tga:
        return decode_tga(data, size, out);
    case Format::Unknown:
        break;
    }
    out = Picture{};
    return false;
}

}  // namespace nview

extern "C" HBITMAP NViewLibLoad(const char* path, int /*flags: no options exist*/) {
    using namespace nview;
    if (t_current) release_picture(*t_current);
    t_current.reset();
    auto pic = std::make_unique<Picture>();
    // A plain BMP's rows are used where they lie in the file, copy-on-write.
    MappedFile mapped;
    if (!map_regular_file(path, mapped) || !adopt_plain_bmp(mapped, *pic)) {
        mapped = MappedFile{};
        FileData file;
        if (!read_regular_file(path, file)) return nullptr;
        const bool decoded = decode_picture(file.bytes.get(), file.size, *pic);
        file = FileData{};
        if (!decoded) return nullptr;
    }
    HBITMAP bm = make_dib_section(*pic);
    if (!bm) {
        release_picture(*pic);
        return nullptr;
    }
    t_current = std::move(pic);
    return bm;
}

extern "C" int NViewLibSaveAsJPG(int quality, const char* path) {
    using namespace nview;
    if (!t_current || !path || !*path) return 0;
    return save_current(*t_current, quality, path) ? 1 : 0;
}

bool NViewLibTakePicture(HBITMAP bitmap, BYTE** block, std::size_t* bytes, int* width, int* height) {
    using namespace nview;
    if (!bitmap || !block || !bytes || !width || !height || !t_current) return false;
    Picture& p = *t_current;
    auto* release = std::get_deleter<PictureRelease>(p.bits);
    DIBSECTION ds{};
    // Only a decoded picture has the room in front of its rows; the handle
    // and this picture must be the rows' only owners.
    if (!release || release->handed_over || p.bits.use_count() != 2 ||
        ::GetObject(bitmap, sizeof ds, &ds) != static_cast<int>(sizeof ds) || ds.dsBm.bmBits != p.bits.get())
        return false;
    if (!::DeleteObject(bitmap)) return false;
    *block = release->block;
    *bytes = release->bytes;
    *width = p.width;
    *height = p.height;
    if (p.bits.use_count() == 1) {
        release->handed_over = true;
    } else {
        // Something still holds the rows: the caller gets a copy.
        auto* copy = static_cast<BYTE*>(win32::big_block_alloc(release->bytes, false));
        if (!copy) {
            release_picture(p);
            t_current.reset();
            return false;
        }
        std::memcpy(copy + kHeaderRoom, p.bits.get(), p.size_bytes());
        *block = copy;
    }
    release_picture(p);
    t_current.reset();
    return true;
}
