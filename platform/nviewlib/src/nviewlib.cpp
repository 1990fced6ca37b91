// NViewLibLoad / NViewLibSaveAsJPG and the calling thread's current picture.
#include "nviewlib.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "decoders.h"
#include "file_data.h"
#include "jpeg_write.h"
#include "win32/files.h"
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

bool save_current(const Picture& p, int quality, const char* path) {
    // Renamed over the target only when complete and on the disk.
    win32::ReplacementFile file(path);
    const int fd = file.ok() ? file.dup_fd() : -1;
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    bool ok = write_jpeg(p, quality, f);
    ok = std::fflush(f) == 0 && ok;
    ok = ok && ::fsync(::fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    return ok && file.commit();
}

}  // namespace

Format sniff_format(const std::uint8_t* d, std::size_t n) {
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Format::Jpeg;
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') return Format::Bmp;
    if (n >= 3 && d[0] == 0x0A && d[1] == 5 && d[2] == 1) return Format::Pcx;
    if (tga_header_plausible(d, n)) return Format::Tga;
    return Format::Unknown;
}

bool decode_picture(const std::uint8_t* data, std::size_t size, Picture& out, JpegReduction reduce) {
    switch (sniff_format(data, size)) {
    case Format::Jpeg:
        return decode_jpeg(data, size, out, reduce);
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

namespace nview {
namespace {

// A load: the thread's current picture cleared, the file read and decoded,
// the section made; the picture becomes the current one when `current`.
// `source`: a path, or the descriptor of an open file.
template <typename Source>
HBITMAP load(Source source, JpegReduction reduce, bool current) {
    if (t_current) release_picture(*t_current);
    t_current.reset();
    auto pic = std::make_unique<Picture>();
    // A plain BMP's rows are used where they lie in the file, copy-on-write.
    MappedFile mapped;
    if (!map_regular_file(source, mapped) || !adopt_plain_bmp(mapped, *pic)) {
        mapped = MappedFile{};
        FileData file;
        if (!read_regular_file(source, file)) return nullptr;
        const bool decoded = decode_picture(file.bytes.get(), file.size, *pic, reduce);
        file = FileData{};
        if (!decoded) return nullptr;
    }
    HBITMAP bm = make_dib_section(*pic);
    if (!bm || !current) {
        release_picture(*pic);
        return bm;
    }
    t_current = std::move(pic);
    return bm;
}

}  // namespace
}  // namespace nview

extern "C" HBITMAP NViewLibLoad(const char* path, int /*flags: no options exist*/) {
    return nview::load(path, nullptr, true);
}

HBITMAP NViewLibLoadDescriptor(int fd) { return nview::load(fd, nullptr, true); }

HBITMAP NViewLibLoadReduced(const char* path, int (*reduce)(int width, int height)) {
    return nview::load(path, reduce, false);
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
