// bzip2 packing of picture files, file to file, one stream per file.
#include "bzip.h"

#include <bzlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "win32/dib.h"
#include "win32/files.h"

namespace limnery {

namespace {

constexpr int kBlockSize = 9, kWorkFactor = 30, kVerbosity = 0;

bool EndsInBz2(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".bz2") == 0; }

bool HasWildcard(const std::string& path) { return path.find_first_of("?*") != std::string::npos; }

// A regular file by stat, so a folder, device or FIFO is refused before it
// is opened.
bool RegularFile(const std::string& path) {
    struct stat st {};
    return win32::stat_path(path, st) == 0 && S_ISREG(st.st_mode);
}

// Anything at the path, a dangling link or an unreadable file included.
bool Exists(const std::string& path) {
    struct stat st {};
    return win32::stat_path(path, st, false) == 0;
}

// A new file that did not exist, for writing; null when it cannot be made.
FILE* CreateNew(const std::string& path) {
    const win32::AtPath at(path);
    const int fd = at.ok() ? ::openat(at.dir(), at.name(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666) : -1;
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

// Unpacks one stream; with `picture` only as far as the BMP headers at its
// start declare (and no further than the layer's largest picture): a stream
// that starts with no such headers fails.
bool Unpack(FILE* in, FILE* out, bool picture) {
    int err = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&err, in, kVerbosity, 0, nullptr, 0);
    if (err != BZ_OK) {
        if (bz) BZ2_bzReadClose(&err, bz);
        return false;
    }
    bool ok = true;
    std::string head;  // the start, while the headers are not yet whole
    std::uint64_t left = picture ? 0 : UINT64_MAX, written = 0;
    bool sized = !picture;
    char buffer[1 << 16];
    auto put = [&](const char* data, std::size_t n) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, left));
        left -= take;
        written += take;
        return std::fwrite(data, 1, take, out) == take;
    };
    for (;;) {
        const int got = BZ2_bzRead(&err, bz, buffer, sizeof buffer);
        if (err != BZ_OK && err != BZ_STREAM_END) {
            ok = false;
            break;
        }
        if (got > 0 && !sized) {
            head.append(buffer, static_cast<std::size_t>(got));
            std::uint64_t extent = 0;
            const win32::DibStatus s = win32::bmp_file_extent(head.data(), head.size(), &extent);
            if (s == win32::DibStatus::ok) {
                sized = true;
                left = extent;
                ok = put(head.data(), head.size());
            } else if (s != win32::DibStatus::truncated || head.size() >= win32::kBmpHeadBytes) {
                ok = false;
            }
        } else if (got > 0) {
            ok = put(buffer, static_cast<std::size_t>(got));
        }
        if (!ok || err == BZ_STREAM_END || (sized && left == 0)) break;
    }
    // A stream that ends inside the headers: what came, for the reader to refuse.
    if (ok && !sized) ok = std::fwrite(head.data(), 1, head.size(), out) == head.size();
    int closeErr = BZ_OK;
    BZ2_bzReadClose(&closeErr, bz);
    return ok;
}

bool Pack(FILE* in, FILE* out) {
    int err = BZ_OK;
    BZFILE* bz = BZ2_bzWriteOpen(&err, out, kBlockSize, kVerbosity, kWorkFactor);
    if (err != BZ_OK) {
        if (bz) BZ2_bzWriteClose(&err, bz, 1, nullptr, nullptr);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (got > 0) {
            BZ2_bzWrite(&err, bz, buffer, static_cast<int>(got));
            if (err != BZ_OK) {
                ok = false;
                break;
            }
        }
        if (got < sizeof buffer) {
            if (std::ferror(in)) ok = false;
            break;
        }
    }
    int closeErr = BZ_OK;
    BZ2_bzWriteClose(&closeErr, bz, ok ? 0 : 1, nullptr, nullptr);
    return ok && closeErr == BZ_OK;
}

// Runs `work` from the opened input into the newly made output; a failed run
// leaves no output.
template <typename Work>
bool FileToNewFile(const std::string& input, const std::string& output, Work work) {
    FILE* in = win32::fopen_for_reading(input);
    if (!in) return false;
    FILE* out = CreateNew(output);
    if (!out) {
        std::fclose(in);
        return false;
    }
    bool ok = work(in, out);
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) ::unlink(output.c_str());
    return ok;
}

}  // namespace

bool PackStream(FILE* in, FILE* out) { return in && out && Pack(in, out); }

bool PackInto(const char* input, const char* output) {
    if (!input || !output || !RegularFile(input) || Exists(output)) return false;
    return FileToNewFile(input, output, Pack);
}

}  // namespace limnery

namespace limnery {
namespace {

bool UnpackFile(const char* packed, const char* output, bool picture) {
    if (!packed || !output) return false;
    const std::string in = packed;
    std::string out = output;
    if (EndsInBz2(out)) out.resize(out.size() - 4);
    if (HasWildcard(in) || !EndsInBz2(in) || !RegularFile(in) || Exists(out)) return false;
    return FileToNewFile(in, out, [picture](FILE* i, FILE* o) { return Unpack(i, o, picture); });
}

}  // namespace

bool UnpackPicture(const char* packed, const char* output) { return UnpackFile(packed, output, true); }

}  // namespace limnery

bool bz_uncompress_file(const char* packed, const char* output) {
    return limnery::UnpackFile(packed, output, false);
}

bool bz_compress_file(const char* path) {
    using namespace limnery;
    if (!path) return false;
    const std::string in = path;
    if (HasWildcard(in) || EndsInBz2(in)) return false;
    return PackInto(path, (in + ".bz2").c_str());
}
