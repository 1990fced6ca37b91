// bzip2 packing of picture files, file to file, one stream per file.
#include "bzip.h"

#include <bzlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>


namespace limnery {

namespace {

constexpr int kBlockSize = 9, kWorkFactor = 30, kVerbosity = 0;

bool EndsInBz2(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".bz2") == 0; }

bool HasWildcard(const std::string& path) { return path.find_first_of("?*") != std::string::npos; }

// A regular file by stat, so a folder, device or FIFO is refused before it
// is opened.
bool RegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Anything at the path, a dangling link or an unreadable file included.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A new file that did not exist, for writing; null when it cannot be made.
FILE* CreateNew(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

bool Unpack(FILE* in, FILE* out) {
    int err = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&err, in, kVerbosity, 0, nullptr, 0);
    if (err != BZ_OK) {
        if (bz) BZ2_bzReadClose(&err, bz);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const int got = BZ2_bzRead(&err, bz, buffer, sizeof buffer);
        if (err != BZ_OK && err != BZ_STREAM_END) {
            ok = false;
            break;
        }
        if (got > 0 && std::fwrite(buffer, 1, static_cast<std::size_t>(got), out) != static_cast<std::size_t>(got)) {
            ok = false;
            break;
        }
        if (err == BZ_STREAM_END) break;
    }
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
    FILE* in = std::fopen(input.c_str(), "rb");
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

bool PackInto(const char* input, const char* output) {
    if (!input || !output || !RegularFile(input) || Exists(output)) return false;
    return FileToNewFile(input, output, Pack);
}

}  // namespace limnery

bool bz_uncompress_file(const char* packed, const char* output) {
    using namespace limnery;
    if (!packed || !output) return false;
    const std::string in = packed;
    std::string out = output;
    if (EndsInBz2(out)) out.resize(out.size() - 4);
    if (HasWildcard(in) || !EndsInBz2(in) || !RegularFile(in) || Exists(out)) return false;
    return FileToNewFile(in, out, Unpack);
}

bool bz_compress_file(const char* path) {
    using namespace limnery;
    if (!path) return false;
    const std::string in = path;
    if (HasWildcard(in) || EndsInBz2(in)) return false;
    return PackInto(path, (in + ".bz2").c_str());
}
