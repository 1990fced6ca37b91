/*
 * Reads a GIF into a packed DIB and writes a DIB as a GIF with one image. Reading loads the whole
 * file, makes a DIB the size of the logical screen and paints the images onto it in file order;
 * GifLzwReader first turns the sub-blocks into one byte per pixel. Writing converts 24-bit or
 * compressed DIBs, unpacks the rows to one byte per pixel and sends them through GifLzwWriter into
 * a SafeFileWriter. Both LZW classes have to change code width at the same points, or the codes
 * after that are misread.
 */
#include "codecs/gif_codec.h"

#include <cstring>
#include <vector>

#include "codec_util.h"
#include "colred.h"
#include "dibtool.h"

using namespace codecs;

// One state for the process, built on the first call. ExportGifFile() takes its options from here,
// while WriteGifFile() is given them.
GifCodecState& gifCodec() {
    static GifCodecState state;
    return state;
}

void SetCodecInstance(HINSTANCE instance) { gifCodec().instance = instance; }
HINSTANCE CodecInstance() { return gifCodec().instance; }

int ExportGifFile(const char* target, HGLOBAL dib) {
    if (!dib) {
        system_error("Keine DIB vorhanden!");
        return 0;
    }
    return WriteGifFile(target, dib, gifCodec().options);
}

// ---- reading ----------------------------------------------------------------

namespace {

// One past the largest 12-bit code, so it cannot clash with a real one.
constexpr int kNone = 4096;

// GIF LZW over the image's sub-blocks into one byte per pixel. Every string
// of the table lies in the output already: a code added is the string written
// before, one byte longer, so it is kept as where that string starts and its
// length. Bytes past the limit are counted, not kept.
class GifLzwReader {
public:
    GifLzwReader(int codeSize, BYTE* out, std::size_t limit) : size_(codeSize), out_(out), limit_(limit) {
        // With codeSize 8 the clear code is 256, the end code 257, the first free code 258, and
        // codes start 9 bits wide.
        clear_ = 1 << size_;
        end_ = clear_ + 1;
        reset();
        // reset() leaves the tables alone, so the roots keep length 1 across clear codes; decode()
        // needs it when the previous code was a root.
        for (int i = 0; i < clear_; ++i) length_[i] = 1;
    }
    // Feeds one sub-block; false once the end code came or decoding failed.
    bool feed(const BYTE* p, std::size_t n) {
        for (std::size_t i = 0; i < n && !done_ && !failed_; ++i) {
            acc_ |= std::uint32_t(p[i]) << nbits_;
            nbits_ += 8;
            // Bytes enter above the bits left over and codes leave from the low end. At most 11 +
            // 8 = 19 bits are held, so 32 suffice. decode() may change width_, hence the test
            // before each code.
            while (nbits_ >= width_ && !done_ && !failed_) {
                int code = int(acc_ & std::uint32_t(mask_));
                acc_ >>= width_;
                nbits_ -= width_;
                if (code == end_) {
                    done_ = true;
                    break;
                }
                decode(code);
            }
        }
        return !done_ && !failed_;
    }
    bool ended() const { return done_; }
    bool failed() const { return failed_; }
    std::size_t produced() const { return count_; }

private:
    // Old entries stay in the tables but are out of reach, because decode() refuses codes above
    // next_ and refills them as next_ grows again.
    void reset() {
        width_ = size_ + 1;
        mask_ = (1 << width_) - 1;
        next_ = clear_ + 2;
        old_ = kNone;
    }
    void decode(int c) {
        if (c == clear_) {
            reset();
            return;
        }
        if (c > next_ || (old_ == kNone && c > end_)) {  // after a clear the first code must be a root
            system_errorf("Error: %d!", c);
            failed_ = true;
            return;
        }
        const std::size_t start = count_;
        const std::size_t room = count_ < limit_ ? limit_ - count_ : 0;
        if (c < clear_) {
            if (room) out_[count_] = BYTE(c);
            ++count_;
        } else if (c == next_) {
            // The string of `old` and its own first byte, copied forward over itself.
            const std::size_t n = std::size_t(length_[old_]) + 1;
            const std::size_t k = n < room ? n : room;
            // Has to run byte by byte from the front, because the last byte read is the first one
            // written here. With an old string of 2 bytes at 10 and count_ 12, out_[14] comes from
            // out_[12], which i = 0 has just set.
            for (std::size_t i = 0; i < k; ++i) out_[count_ + i] = out_[oldAt_ + i];
            count_ += n;
        } else {
            const std::size_t n = length_[c];
            const std::size_t k = n < room ? n : room;
            // The string of a stored entry ends at or before count_, so source and target do not
            // overlap.
            if (k) std::memcpy(out_ + count_, out_ + at_[c], k);
            count_ += n;
        }
        // The old string and the first byte just written after it lie in one piece from oldAt_, so
        // the new entry needs no copy. The first code after a clear has no predecessor and adds
        // nothing; a full table stays unchanged until the next clear.
        if (old_ != kNone && next_ < 4096) {
            at_[next_] = oldAt_;
            length_[next_] = std::uint16_t(length_[old_] + 1);
            ++next_;
            // With 8-bit roots the step from 9 to 10 bits comes when next_ reaches 512. At 4096
            // the width stays 12.
            if (next_ == (1 << width_) && width_ < 12) {
                ++width_;
                mask_ = (1 << width_) - 1;
            }
        }
        old_ = c;
        oldAt_ = start;
    }

    int size_, clear_, end_, next_ = 0, width_ = 0, mask_ = 0, old_ = kNone;
    std::uint32_t acc_ = 0;
    int nbits_ = 0;
    BYTE* out_;
    std::size_t limit_;
    std::size_t count_ = 0;
    std::size_t oldAt_ = 0;  // where the string of `old_` starts
    bool done_ = false, failed_ = false;
    std::size_t at_[4096] = {};
    std::uint16_t length_[4096] = {};
};

// Image row -> arrival index of an interlaced image of height h.
std::vector<unsigned> interlace_map(unsigned h) {
    // For h = 10 the rows arrive as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, so map[4] is 2 and map[8] is 1.
    std::vector<unsigned> map(h);
    static const unsigned start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    unsigned k = 0;
    for (int pass = 0; pass < 4; ++pass)
        for (unsigned r = start[pass]; r < h; r += step[pass]) map[r] = k++;
    return map;
}

// After failed, ReadGifFile() stops but keeps the DIB as painted so far; after truncated it frees
// the DIB and returns null.
enum class ImageResult { ok, failed, truncated };

// The pointers reach into the block that ReadGifFile() holds locked, so they are good until its
// GlobalUnlock().
struct GifScreen {
    BITMAPINFOHEADER* header;
    RGBQUAD* colors;
    BYTE* bits;
    int width, height, bpp;
    std::size_t stride;
    bool haveGlobal;
};

// Reads one image, starting just behind its ',' byte. The pixels are decoded in full before the
// first is placed, so a broken image leaves the screen's rows alone, though its local table may
// already have replaced colours.
ImageResult read_gif_image(ByteReader& rd, GifScreen& s) {
    BYTE d[9];
    if (!rd.read(d, 9)) {
        system_error("Error!");
        return ImageResult::truncated;
    }
    unsigned left = get16le(d), top = get16le(d + 2), w = get16le(d + 4), h = get16le(d + 6);
    BYTE packed = d[8];
    if (packed & 0x80) {
        int entries = 1 << ((packed & 7) + 1);
        // The rows follow directly after the 1 << bpp entries of the DIB's table, so a larger
        // local table would run into the pixels.
        if (entries > (1 << s.bpp)) {
            system_error("Wrong color in Image Descriptor");
            return ImageResult::failed;
        }
        BYTE rgb[768];
        if (!rd.read(rgb, std::size_t(entries) * 3)) {
            system_error("Error!");
            return ImageResult::truncated;
        }
        // The DIB has a single table: a local one overwrites its leading entries and thereby
        // recolours images placed earlier.
        s.header->biClrImportant = DWORD(entries);
        for (int i = 0; i < entries; ++i)
            s.colors[i] = RGBQUAD{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    } else if (!s.haveGlobal) {
        system_error("Error!");
        return ImageResult::failed;
    }
    if (!picture_fits(w, h)) {
        system_error("Error!");
        return ImageResult::failed;
    }
    std::size_t npix = std::size_t(w) * h;
    BYTE* pix = win32::try_new_array<BYTE>(npix + 256, 1);
    if (!pix) {
        system_error("Error!");
        return ImageResult::failed;
    }
    BYTE codeSize = 0;
    if (!rd.byte(&codeSize)) {
        delete[] pix;
        system_error("Error!");
        return ImageResult::truncated;
    }
    // Roots of up to 8 bits fit the one byte kept per pixel.
    if (codeSize < 1 || codeSize > 8) {
        delete[] pix;
        system_error("Error!");
        return ImageResult::truncated;
    }
    auto* lzw = new (std::nothrow) GifLzwReader(codeSize, pix, npix);
    if (!lzw) {
        delete[] pix;
        system_error("Error!");
        return ImageResult::failed;
    }
    // Sub-blocks up to the zero-length one; after the end code or a failure
    // they are still read, so the next block introducer is found.
    bool shortRead = false;
    for (;;) {
        BYTE n = 0;
        if (!rd.byte(&n)) {
            shortRead = true;
            break;
        }
        if (n == 0) break;
        // Checked before feeding, since the decoder reads n bytes straight from the file buffer.
        if (rd.left() < n) {
            shortRead = true;
            break;
        }
        if (!lzw->ended() && !lzw->failed()) lzw->feed(rd.ptr(), n);
        rd.skip(n);
    }
    bool ended = lzw->ended(), failed = lzw->failed();
    std::size_t produced = lzw->produced();
    delete lzw;
    if (shortRead) {
        system_error("Error!");
        // If the end code came before the data broke off, the image is complete enough to be
        // placed after the message.
        if (!ended) {
            delete[] pix;
            return ImageResult::truncated;
        }
    } else if (failed) {
        delete[] pix;
        return ImageResult::failed;
    } else if (!ended && produced != npix) {
        // Reached when the sub-blocks stop without an end code and the count differs from w * h.
        // An exact count passes without the end code, and after an end code the count is not
        // compared.
        system_error("Error!");
        delete[] pix;
        return ImageResult::failed;
    }

    // Place the image on the logical screen.
    unsigned b = unsigned(s.bpp);
    // Rounds left down to a byte boundary, so that each row starts with a whole byte: at 4 bits 5
    // becomes 4, at 1 bit 13 becomes 8, and at 8 bits nothing changes.
    left = ((b * left) / 8) * 8 / b;
    // An image wholly off the screen is skipped and still counts as ok. The test also keeps the
    // unsigned subtractions below from wrapping.
    if (left < unsigned(s.width) && top < unsigned(s.height)) {
        unsigned cw = w < unsigned(s.width) - left ? w : unsigned(s.width) - left;
        unsigned ch = h < unsigned(s.height) - top ? h : unsigned(s.height) - top;
        std::vector<unsigned> map;
        // Built for the full height h, not the clipped ch, because the arrival order depends on
        // the rows that are cut off as well.
        if (packed & 0x40) map = interlace_map(h);
        // Drops index bits the depth cannot hold, which would otherwise spill into the
        // neighbouring pixel: at 4 bits 0x13 becomes 3.
        BYTE mask = BYTE(b == 1 ? 1 : b == 4 ? 0x0F : 0xFF);
        for (unsigned r = 0; r < ch; ++r) {
            unsigned src = (packed & 0x40) ? map[r] : r;
            const BYTE* in = pix + std::size_t(src) * w;
            // DIB rows run from the bottom up: with height 100 and top 10 the first image row goes
            // to row 89.
            BYTE* out = s.bits + std::size_t(unsigned(s.height) - top - 1 - r) * s.stride + left * b / 8;
            if (b == 8) {
                std::memcpy(out, in, cw);
                continue;
            }
            for (unsigned x = 0; x < cw; ++x) {
                BYTE v = in[x] & mask;
                if (b == 8) {
                    out[x] = v;
                } else if (b == 4) {
                    // Even pixels take the high half of the byte and odd ones the low half; the
                    // other half is kept.
                    if (x & 1) out[x >> 1] = BYTE((out[x >> 1] & 0xF0) | v);
                    else out[x >> 1] = BYTE((out[x >> 1] & 0x0F) | (v << 4));
                } else {
                    // The leftmost pixel is the highest bit. Zero pixels clear their bit, since an
                    // earlier image may have set it.
                    BYTE bit = BYTE(0x80 >> (x & 7));
                    out[x >> 3] = v ? BYTE(out[x >> 3] | bit) : BYTE(out[x >> 3] & ~bit);
                }
            }
        }
    }
    delete[] pix;
    return ImageResult::ok;
}

}  // namespace

// The DIB comes back unlocked and belongs to the caller. Null means that nothing usable was read
// or the user declined an unknown version; damage after a good image can still yield a DIB.
HGLOBAL ReadGifFile(const char* path) {
    std::vector<BYTE> data;
    if (!path || !read_whole_file(path, &data)) {
        system_error("can't read GIF-File!");
        return nullptr;
    }
    ByteReader rd(data.data(), data.size());
    BYTE sig[6];
    if (!rd.read(sig, 6) || std::memcmp(sig, "GIF", 3) != 0) {
        system_error("no GIF-File!");
        return nullptr;
    }
    if (std::memcmp(sig + 3, "87a", 3) != 0 && std::memcmp(sig + 3, "89a", 3) != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Unbekannte GIF-Version: %c%c%c\n\rWeiter?", sig[3], sig[4], sig[5]);
        if (MessageBox(nullptr, text, "System Error", MB_OKCANCEL | MB_TASKMODAL | MB_ICONQUESTION) != IDOK)
            return nullptr;
    }
    BYTE sd[7];
    if (!rd.read(sd, 7)) {
        system_error("can't read GIF-File!");
        return nullptr;
    }
    int sw = int(get16le(sd)), sh = int(get16le(sd + 2));
    BYTE packed = sd[4];
    int n = packed & 7;
    // Up to 2 colours give 1 bit, 4 to 16 give 4 bits, and more give 8. The size field is used
    // even when no global table follows.
    int b = n == 0 ? 1 : n <= 3 ? 4 : 8;
    if (!picture_fits(sw, sh)) {
        system_error("Out of Memory!");
        return nullptr;
    }
    std::size_t stride = std::size_t(dib_stride(sw, b));
    // The block keeps room for a 256-entry table whatever the depth.
    HGLOBAL dib = alloc_packed_dib(sw, sh, b, 1 << b, (256 - (std::size_t(1) << b)) * 4);
    if (!dib) {
        system_error("Out of Memory!");
        return nullptr;
    }
    auto* bi = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    GifScreen s{bi, reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(bi) + 40),
                reinterpret_cast<BYTE*>(bi) + 40 + (std::size_t(1) << b) * 4,
                sw, sh, b, stride, false};
    if (packed & 0x80) {
        // Fits the DIB's table without a check, as b was chosen from the same n: n = 2 gives 8
        // entries in a table of 16.
        int entries = 1 << (n + 1);
        BYTE rgb[768];
        if (!rd.read(rgb, std::size_t(entries) * 3)) {
            GlobalUnlock(dib);
            GlobalFree(dib);
            system_error("can't read GIF-File!");
            return nullptr;
        }
        bi->biClrImportant = DWORD(entries);
        for (int i = 0; i < entries; ++i) s.colors[i] = RGBQUAD{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
        s.haveGlobal = true;
    }
    bool fail = false;
    for (;;) {
        BYTE c = 0;
        if (!rd.byte(&c)) {
            // A missing trailer is reported, but what has been painted is kept.
            system_error("End of GIF-File!");
            break;
        }
        // Zero bytes between blocks are skipped as padding.
        if (c == 0) continue;
        if (c == '!') {
            // Extensions are stepped over whatever their label, so transparency and timing have no
            // effect: later images simply cover earlier ones.
            BYTE label = 0, len = 0;
            bool eof = !rd.byte(&label);
            while (!eof) {
                if (!rd.byte(&len)) eof = true;
                else if (len == 0) break;
                else if (!rd.skip(len)) eof = true;
            }
            if (eof) {
                system_error("End of GIF-File!");
                break;
            }
            continue;
        }
        if (c == ',') {
            ImageResult r = read_gif_image(rd, s);
            if (r == ImageResult::truncated) fail = true;
            if (r != ImageResult::ok) break;
            continue;
        }
        if (c == ';') break;
        // After an unknown introducer the next block cannot be located, so reading stops with the
        // DIB as it stands.
        system_error("corrupt GIF-File!");
        break;
    }
    GlobalUnlock(dib);
    if (fail) {
        GlobalFree(dib);
        return nullptr;
    }
    return dib;
}

// ---- writing ----------------------------------------------------------------

namespace {

// GIF LZW encoder: codes packed least significant bit first into 255-byte
// data blocks written through `out`.
class GifLzwWriter {
public:
    GifLzwWriter(SafeFileWriter& out, int codeSize) : out_(out), size_(codeSize) {
        clear_ = 1 << size_;
        end_ = clear_ + 1;
    }
    bool init() {
        // One row of 256 codes for each possible prefix, 2 MB in all; finding a string's successor
        // is then a single lookup.
        table_ = win32::try_new_array<std::uint16_t>(std::size_t(4096) * 256, 1);
        if (!table_) return false;
        // next_ is still 0 here, so this clears no rows and the array has to arrive zeroed.
        resetDict();
        return true;
    }
    ~GifLzwWriter() { delete[] table_; }

    // With codeSize 2 the pixels 1 1 1 1 become the codes 4 (clear), 1, 6, 1, 5 (end). Code 6
    // stands for "1 1" and is used right after being stored, which is the c == next_ case in
    // GifLzwReader. An empty input yields just the clear and end codes.
    bool encode(const BYTE* pix, std::size_t n) {
        emit(clear_);
        int prefix = -1;
        for (std::size_t i = 0; i < n; ++i) {
            int a = pix[i];
            if (prefix < 0) {
                prefix = a;
                continue;
            }
            // 0 can mean "none" because stored strings get codes from clear_ + 2 upwards.
            std::uint16_t found = table_[std::size_t(prefix) * 256 + std::size_t(a)];
            if (found) {
                prefix = found;
                continue;
            }
            // All 4096 codes are taken. The pixel that did not match is not lost: it starts the
            // first string of the new table.
            if (next_ == 4096) {
                emit(prefix);
                emit(clear_);  // at the current width, before the reset
                resetDict();
                prefix = a;
                continue;
            }
            table_[std::size_t(prefix) * 256 + std::size_t(a)] = std::uint16_t(next_);
            emit(prefix);
            // Uses the code just stored, before next_ moves on, because the decoder is one entry
            // behind. With 8-bit roots, storing 512 brings 10 bits, just when the decoder's next_
            // reaches 512.
            width_ = bitlen(next_);
            if (width_ < 3) width_ = 3;
            ++next_;
            prefix = a;
        }
        // In the example above next_ is 8 after the last pixel, so the end code 5 goes out 4 bits
        // wide.
        if (prefix >= 0) {
            emit(prefix);
            // The decoder adds an entry for this last code and may widen
            // before it reads the end code.
            if (next_ == (1 << width_) && width_ < 12) ++width_;
        }
        emit(end_);
        flush();
        BYTE zero = 0;
        // The zero-length block ends the image data; read_gif_image() stops its loop there.
        out_.write(&zero, 1);
        // Write errors stick in the SafeFileWriter, so this one test covers the blocks written
        // before.
        return out_.ok();
    }

private:
    static int bitlen(int v) {
        int n = 0;
        while (v) {
            ++n;
            v >>= 1;
        }
        return n;
    }
    void resetDict() {
        // Only rows of codes below the next free one were ever filled.
        for (int c = 0; c < next_; ++c) std::memset(table_ + std::size_t(c) * 256, 0, 256 * sizeof(std::uint16_t));
        next_ = clear_ + 2;
        width_ = size_ + 1;
    }
    void emit(int code) {
        // Fewer than 8 bits remain from the last call, so at most 7 + 12 = 19 are held.
        acc_ |= std::uint32_t(code) << nbits_;
        nbits_ += width_;
        while (nbits_ >= 8) {
            block_[fill_++] = BYTE(acc_);
            acc_ >>= 8;
            nbits_ -= 8;
            if (fill_ == 255) writeBlock();
        }
    }
    void flush() {
        // The last partial byte is filled up with zero bits.
        if (nbits_ > 0) {
            block_[fill_++] = BYTE(acc_);
            acc_ = 0;
            nbits_ = 0;
            if (fill_ == 255) writeBlock();
        }
        // Skipped when nothing is pending, since a block of length 0 would be read as the end of
        // the data.
        if (fill_) writeBlock();
    }
    void writeBlock() {
        BYTE n = BYTE(fill_);
        out_.write(&n, 1);
        out_.write(block_, std::size_t(fill_));
        fill_ = 0;
    }

    SafeFileWriter& out_;
    int size_, clear_, end_, next_ = 0, width_ = 0;
    std::uint16_t* table_ = nullptr;  // [prefix][byte] -> code, 0 = none
    std::uint32_t acc_ = 0;
    int nbits_ = 0;
    BYTE block_[256];
    int fill_ = 0;
};

}  // namespace

// Returns 1 once the target has been replaced, otherwise 0. An early return drops the writer,
// which discards its file, and the caller's DIB is neither changed nor freed.
int WriteGifFile(const char* target, HGLOBAL dib, const GifExportOptions& options) {
    if (!dib) {
        system_error("no DIB!");
        return 0;
    }
    SafeFileWriter out(target ? target : "");
    if (!target || !out.opened()) {
        system_error("can't create GIF-File!");
        return 0;
    }
    const char* sig = options.version == 87 ? "GIF87a" : options.version == 89 ? "GIF89a" : nullptr;
    if (!sig) {
        system_error("Unknown GIF-format!");
        return 0;
    }
    out.write(sig, 6);

    HGLOBAL temp = nullptr;
    HGLOBAL src = dib;
    {
        // A first look at depth and compression, without the row check; the lock is released
        // before a conversion gets the handle.
        DibView v;
        if (!lock_dib(src, &v, false)) {
            system_error("Unknown GIF-format!");
            return 0;
        }
        int bpp = v.bpp;
        DWORD comp = v.header->biCompression;
        unlock_dib(&v);
        if (bpp == 24) {
            temp = ReduceDib24To8(src, options.grey);
            if (!temp) {
                system_error("Out of Memory!");
                return 0;
            }
            src = temp;
        } else if (comp != BI_RGB) {
            temp = UnpackRleDib(src);
            if (!temp) {
                system_error("Error!");
                return 0;
            }
            src = temp;
        }
    }
    // Frees the converted copy on each later return. The returns above happen while temp is still
    // null, so they leave nothing behind.
    struct Free {
        HGLOBAL h;
        ~Free() {
            if (h) GlobalFree(h);
        }
    } freeTemp{temp};

    // This second lock checks the rows of the DIB that is really written. The limit of 65535 comes
    // from the 16-bit size fields, and from here on each return has to unlock v by hand.
    DibView v;
    if (!lock_dib(src, &v) || v.header->biCompression != BI_RGB ||
        (v.bpp != 1 && v.bpp != 4 && v.bpp != 8) || v.width > 65535 || v.height > 65535) {
        if (v.handle) unlock_dib(&v);
        system_error("Unknown GIF-format!");
        return 0;
    }
    int b = v.bpp;
    int w = v.width, h = v.height;
    BYTE sd[7];
    put16le(sd, unsigned(w));
    put16le(sd + 2, unsigned(h));
    // 17 * (b - 1) puts b - 1 into both the low three bits and bits 4 to 6: b = 8 gives 0x77, or
    // 0xF7 with a global table.
    sd[4] = BYTE(17 * (b - 1) + (options.globalTable ? 0x80 : 0));
    sd[5] = 0;
    sd[6] = 0;
    out.write(sd, 7);

    int tableEntries = 1 << b;
    // The size field promises 1 << b entries, so unused ones are written as black: an 8-bit DIB
    // with 16 colours still gets 768 bytes.
    std::vector<BYTE> table(std::size_t(tableEntries) * 3, 0);
    int used = v.header->biClrUsed ? int(v.header->biClrUsed) : tableEntries;
    if (used > tableEntries) used = tableEntries;
    if (used > v.ncolors) used = v.ncolors;
    for (int i = 0; i < used; ++i) {
        table[3 * std::size_t(i)] = v.colors[i].rgbRed;
        table[3 * std::size_t(i) + 1] = v.colors[i].rgbGreen;
        table[3 * std::size_t(i) + 2] = v.colors[i].rgbBlue;
    }
    if (options.globalTable) out.write(table.data(), table.size());
    BYTE id[10];
    id[0] = ',';
    put16le(id + 1, 0);
    put16le(id + 3, 0);
    put16le(id + 5, unsigned(w));
    put16le(id + 7, unsigned(h));
    // The table is announced either here or in the screen descriptor: 8 bits and interlaced gives
    // 0x47 with a global table and 0xC7 with a local one.
    id[9] = BYTE((b - 1) + (options.interlaced ? 0x40 : 0) + (options.globalTable ? 0 : 0x80));
    out.write(id, 10);
    if (!options.globalTable) out.write(table.data(), table.size());

    // One byte per pixel, image rows from the top, in interlace order if asked.
    BYTE* pix = win32::try_new_array<BYTE>(std::size_t(w) * std::size_t(h), 1);
    if (!pix) {
        unlock_dib(&v);
        system_error("Out of Memory!");
        return 0;
    }
    // Lists image rows in the order they are written, the reverse lookup of interlace_map().
    std::vector<unsigned> order;
    order.reserve(std::size_t(h));
    if (options.interlaced) {
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int r = start[pass]; r < h; r += step[pass]) order.push_back(unsigned(r));
    } else {
        for (int r = 0; r < h; ++r) order.push_back(unsigned(r));
    }
    BYTE* o = pix;
    for (unsigned r : order) {
        // Image row 0 is the top one, which is the last row of the DIB.
        const BYTE* row = v.row(h - 1 - int(r));
        for (int x = 0; x < w; ++x) {
            // At 8 bits the byte is the index; below that the leftmost pixel sits in the highest
            // bits.
            if (b == 8) *o++ = row[x];
            else if (b == 4) *o++ = BYTE((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
            else *o++ = BYTE((row[x >> 3] >> (7 - (x & 7))) & 1);
        }
    }
    unlock_dib(&v);

    // One-bit images use 2, the smallest size GIF allows: with 1 the first free code would be 4,
    // which does not fit the starting width of 2 bits.
    int codeSize = b == 1 ? 2 : b;
    BYTE cs = BYTE(codeSize);
    out.write(&cs, 1);
    bool encoded = false;
    {
        GifLzwWriter enc(out, codeSize);
        if (!enc.init()) {
            delete[] pix;
            system_error("Error!");
            return 0;
        }
        encoded = enc.encode(pix, std::size_t(w) * std::size_t(h));
    }
    delete[] pix;
    BYTE trailer = ';';
    out.write(&trailer, 1);
    // commit() also fails if writing the trailer did, so the target is replaced only by a
    // completely written file.
    if (!encoded || !out.commit()) {
        return 0;
    }
    return 1;
}
