/*
 * Gives the codecs their common ground: a pixel cap passed on to the bitmap classes, error boxes,
 * whole-file reading, file output through a stdio stream, and locking of packed DIBs. Output goes
 * through SafeFileWriter, which hands the file over in commit(), so that call has to come last.
 * DIB work runs from lock_dib() through the filled DibView to unlock_dib().
 */
#include "codec_util.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "dibinternal.h"
#include "modellimits.h"
#include "win32/files.h"

namespace codecs {

// One cap for the whole model: the codecs use the bitmap classes' own.
std::uint64_t pixel_cap() { return modelPixelCap(); }

void set_pixel_cap(std::uint64_t pixels) { setModelPixelCap(pixels); }

bool picture_fits(std::int64_t width, std::int64_t height) { return modelPictureSizeOk(width, height); }

void system_error(const char* text) { MessageBox(nullptr, text, "System Error", MB_OK | MB_TASKMODAL | MB_ICONEXCLAMATION); }

void system_errorf(const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    system_error(buf);
}

bool read_whole(std::FILE* f, std::vector<BYTE>* out) {
    out->clear();
    // One read of the size the file has; whatever follows (a file that grew
    // meanwhile, or one without a size) in further pieces.
    struct stat st {};
    std::size_t n = 0;
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        out->resize(std::size_t(st.st_size));
        n = std::fread(out->data(), 1, out->size(), f);
        // The size counts from the file's start, so a stream that already stands further on
        // delivers less; this drops the unused tail.
        out->resize(n);
    }
    bool ok = !std::ferror(f);
    // A count between 0 and the size, without an error, means the end was met. A full count may
    // hide bytes added since fstat(), and 0 may mean that no size was known.
    if (ok && (n == 0 || n == std::size_t(st.st_size))) {
        BYTE buf[65536];
        for (;;) {
            std::size_t k = std::fread(buf, 1, sizeof buf, f);
            if (k) out->insert(out->end(), buf, buf + k);
            if (k < sizeof buf) {
                ok = !std::ferror(f);
                break;
            }
        }
    }
    return ok;
}

bool read_whole_file(const std::string& path, std::vector<BYTE>* out) {
    out->clear();
    std::FILE* f = win32::fopen_for_reading(path);
    if (!f) return false;
    const bool ok = read_whole(f, out);
    std::fclose(f);
    return ok;
}

SafeFileWriter::SafeFileWriter(const std::string& target) : file_(target) {
    const int fd = file_.ok() ? file_.dup_fd() : -1;
    // On success the stream owns fd and fclose() closes it; when fdopen() fails, fd has no other
    // owner and is closed by hand.
    if (fd >= 0) stream_ = ::fdopen(fd, "w+b");
    if (!stream_) {
        if (fd >= 0) ::close(fd);
        file_.discard();
    }
}

SafeFileWriter::~SafeFileWriter() { discard(); }

bool SafeFileWriter::write(const void* data, std::size_t n) {
    if (!ok()) return false;
    // The flag sticks: later writes are refused and commit() discards, so a caller may write a
    // whole series and check once at the end.
    if (n && std::fwrite(data, 1, n, stream_) != n) failed_ = true;
    return !failed_;
}

long SafeFileWriter::tell() const { return stream_ ? std::ftell(stream_) : -1; }

bool SafeFileWriter::seek(long pos) {
    if (!ok()) return false;
    if (std::fseek(stream_, pos, SEEK_SET) != 0) failed_ = true;
    return !failed_;
}

bool SafeFileWriter::commit() {
    if (!stream_) return false;
    bool good = !failed_ && std::fflush(stream_) == 0 && !std::ferror(stream_);
    // fclose() stands left of the && so that it runs even after a failed flush; its own error
    // counts too, as buffered data can fail that late.
    good = (std::fclose(stream_) == 0) && good;
    stream_ = nullptr;
    if (good) return file_.commit();
    file_.discard();
    return false;
}

void SafeFileWriter::discard() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    file_.discard();
}

HGLOBAL alloc_packed_dib(int width, int height, int bits, int colors, std::size_t spare) {
    BYTE* base = nullptr;
    HGLOBAL h = dibint::newDib(width, height, bits, colors, &base, spare);
    if (h) GlobalUnlock(h);
    return h;
}

int header_colors(const BITMAPINFOHEADER& h) {
    // Cut to 256 here, whereas lock_dib() refuses a header that asks for more.
    if (h.biClrUsed) return int(h.biClrUsed > 256 ? 256 : h.biClrUsed);
    if (h.biBitCount <= 8) return 1 << h.biBitCount;
    return 0;
}

bool lock_dib(HGLOBAL dib, DibView* v, bool need_rows) {
    *v = DibView{};
    if (!dib) return false;
    std::size_t size = GlobalSize(dib);
    if (size < 40) return false;
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    if (!h) return false;
    // Set before the checks, so that unlock_dib() can undo the lock when one of them fails.
    v->handle = dib;
    v->header = h;
    if (h->biSize != 40 || h->biWidth <= 0 || h->biHeight <= 0) {
        unlock_dib(v);
        return false;
    }
    // A table larger than 256 entries is refused rather than trusted.
    std::uint64_t ncol = h->biClrUsed ? h->biClrUsed : (h->biBitCount <= 8 ? (1u << h->biBitCount) : 0);
    // The table must lie inside the block: 8 bits with biClrUsed 0 means 256 entries, so at least
    // 40 + 1024 = 1064 bytes.
    if (ncol > 256 || 40 + ncol * 4 > size) {
        unlock_dib(v);
        return false;
    }
    v->ncolors = int(ncol);
    v->colors = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(h) + 40);
    v->bits = reinterpret_cast<BYTE*>(h) + 40 + ncol * 4;
    v->bits_size = size - 40 - ncol * 4;
    v->width = h->biWidth;
    v->height = h->biHeight;
    v->bpp = h->biBitCount;
    v->stride = std::size_t(dib_stride(h->biWidth, h->biBitCount));
    // Compressed rows have no fixed length and pass unchecked even with need_rows.
    if (need_rows && h->biCompression == BI_RGB) {
        if (!picture_size_ok(v->width, v->height) ||
            std::uint64_t(v->stride) * std::uint64_t(v->height) > v->bits_size) {
            unlock_dib(v);
            return false;
        }
    }
    return true;
}

// Clearing the view lets callers test its handle after a failed lock_dib().
void unlock_dib(DibView* v) {
    if (v->handle) GlobalUnlock(v->handle);
    *v = DibView{};
}

std::string path_extension(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.find_last_of('.');
    // A dot in a folder name does not count: in "a.b/c" it is at 1 while the name starts at 4.
    if (dot == std::string::npos || dot < start) return "";
    return path.substr(dot);
}

std::string path_stem(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.find_last_of('.');
    // Cuts at the last dot: "x/pic.tar.gz" gives "pic.tar", and ".gif" gives an empty stem.
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

}  // namespace codecs
