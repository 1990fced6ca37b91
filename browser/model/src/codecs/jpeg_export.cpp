// The JPEG export front end: argument parsing in two passes, file handling and
// the row loop over libjpeg's compressor. Messages of the library and the
// readers appear in "Jpeg-Message" boxes; every warning ends the conversion.
#include "codecs/jpeg_export.h"

#include <cctype>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <windows.h>

#include "codec_util.h"
#include "jpeg_frontend.h"

extern "C" {
#include <jerror.h>
}

using namespace cjpeg_front;

// Converts one picture file to JPEG from command-line style arguments. RunCjpeg fills a Job,
// installs error handlers and calls compress(). That reads the switches once to find the names and
// input format, opens both files, lets the chosen reader parse the header, reads the switches
// again to apply them, then passes rows to libjpeg. An error in the library or a reader jumps back
// to the top of compress(), and RunCjpeg cleans up from what the Job recorded. The state returned
// here is shared by the process and rewritten by each run, so conversions must run one at a time.
CjpegState& cjpegState() {
    static CjpegState state;
    return state;
}

namespace {

// pub has to stay the first member: libjpeg knows only the jpeg_error_mgr, and front_error_exit
// casts that pointer back to reach the jump buffer.
struct FrontError {
    jpeg_error_mgr pub;
    std::jmp_buf back;
};

void front_output(j_common_ptr cinfo) {
    char buffer[JMSG_LENGTH_MAX];  // 200 characters
    (*cinfo->err->format_message)(cinfo, buffer);
    MessageBox(nullptr, buffer, "Jpeg-Message", MB_OK | MB_TASKMODAL);
}

[[noreturn]] void front_error_exit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    // libjpeg relies on error_exit not returning. The jump lands at the setjmp in compress(),
    // which must still be running at this point.
    std::longjmp(reinterpret_cast<FrontError*>(cinfo->err)->back, 1);
}

void front_emit(j_common_ptr cinfo, int level) {
    if (level < 0) front_error_exit(cinfo);  // a warning ends the conversion
    // Trace messages are neither shown nor counted.
}

void err_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void err_line(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
}

void usage() {
    const char* prog = cjpegState().programName;
    err_line("usage: %s [switches] ", prog);
    err_line("inputfile outputfile\n");
    err_line("Switches (names may be abbreviated):\n");
    err_line("  -quality N     Compression quality (0..100; 5-95 is useful range)\n");
    err_line("  -grayscale     Create monochrome JPEG file\n");
    err_line("  -optimize      Optimize Huffman table (smaller file, but slow compression)\n");
    err_line("  -progressive   Create progressive JPEG file\n");
    err_line("  -targa         Input file is Targa format (usually not needed)\n");
    err_line("Switches for advanced users:\n");
    err_line("  -dct int       Use integer DCT method%s\n", " (default)");
    err_line("  -dct fast      Use fast integer DCT (less accurate)%s\n", "");
    err_line("  -dct float     Use floating-point DCT method%s\n", "");
    err_line("  -restart N     Set restart interval in rows, or in blocks with B\n");
    err_line("  -smooth N      Smooth dithered input (N=1..100 is strength)\n");
    err_line("  -maxmemory N   Maximum memory to use (in kbytes)\n");
    err_line("  -outfile name  Specify name for output file\n");
    err_line("  -verbose  or  -debug   Emit debug output\n");
    err_line("Switches for wizards:\n");
    err_line("  -baseline      Force baseline output\n");
    err_line("  -qtables file  Use quantization tables given in file\n");
    err_line("  -qslots N[,...]    Set component quantization tables\n");
    err_line("  -sample HxV[,...]  Set component sampling factors\n");
    err_line("  -scans file    Create multi-scan JPEG per script file\n");
}

// The switch word may be abbreviated to at least `least` characters.
bool keymatch(const char* arg, const char* keyword, std::size_t least) {
    // Only the argument is lowered, so keywords must be given in lower case. With "quality" and
    // least 1, "Q" and "qual" match, but the longer "qualityx" fails. An empty argument has length
    // 0, so a lone "-" matches no switch.
    std::size_t n = 0;
    for (; arg[n]; ++n) {
        if (!keyword[n]) return false;
        if (std::tolower(static_cast<unsigned char>(arg[n])) != keyword[n]) return false;
    }
    return n >= least;
}

// ---- text files: quantisation tables and scan scripts --------------------------

// Reads an unsigned decimal integer after white space; false at a non-digit
// (its character in *term) or the end. *term: the character after the digits.
bool text_int(std::FILE* f, long* value, int* term) {
    int c;
    do {
        c = text_getc(f);
        if (c == EOF) {
            *term = c;
            return false;
        }
    } while (std::isspace(c));
    if (!std::isdigit(c)) {
        *term = c;
        return false;
    }
    long v = c - '0';
    while ((c = text_getc(f)) != EOF && std::isdigit(c)) {
        // Digits after the ninth are read but dropped, so the value stays within 999999999 and
        // fits a 32-bit long: "1234567890" gives 123456789.
        if (v < 100000000) v = v * 10 + (c - '0');
    }
    *value = v;
    *term = c;
    return true;
}

// Each run of 64 numbers fills the next table, slot 0 first. The loop test reads the first number
// and the inner loop the other 63, so the file may end only between tables; an empty file changes
// nothing.
bool read_quant_tables(j_compress_ptr cinfo, const char* name, int scale, boolean baseline) {
    std::FILE* f = win32::fopen_for_reading(name);
    if (!f) {
        err_line("Can't open table file %s\n", name);
        return false;
    }
    int tblno = 0, term = 0;
    long val;
    unsigned table[DCTSIZE2];
    while (text_int(f, &val, &term)) {
        if (tblno >= NUM_QUANT_TBLS) {
            err_line("Too many tables in file %s\n", name);
            std::fclose(f);
            return false;
        }
        table[0] = unsigned(val);
        for (int i = 1; i < DCTSIZE2; ++i) {
            if (!text_int(f, &val, &term)) {
                err_line("Invalid table data in file %s\n", name);
                std::fclose(f);
                return false;
            }
            table[i] = unsigned(val);
        }
        jpeg_add_quant_table(cinfo, tblno, table, scale, baseline);
        ++tblno;
    }
    std::fclose(f);
    if (term != EOF) {
        err_line("Non-numeric data in file %s\n", name);
        return false;
    }
    return true;
}

// Looks past the white space after the number, so that term tells what follows: a blank for
// another number, otherwise the next visible character or EOF. For "1 2 :" the first call gives 1
// with ' ' and the second 2 with ':'.
bool scan_int(std::FILE* f, long* value, int* term) {
    if (!text_int(f, value, term)) return false;
    int c = *term;
    while (c != EOF && std::isspace(c)) c = text_getc(f);
    if (std::isdigit(c)) {
        if (std::ungetc(c, f) == EOF) return false;
        c = ' ';
    }
    *term = c;
    return true;
}

// An entry lists component indexes, then optionally a colon and Ss, Se, Ah and Al, and ends at a
// semicolon or the end of the file. "0 1 2: 0 0 0 0;" is a scan of three components with
// coefficient 0 only; "0;" is component 0 with the full range 0 to 63.
bool read_scan_script(j_compress_ptr cinfo, const char* name) {
    constexpr int kMaxScans = 100;
    std::FILE* f = win32::fopen_for_reading(name);
    if (!f) {
        err_line("Can't open scan definition file %s\n", name);
        return false;
    }
    jpeg_scan_info scans[kMaxScans];
    int n = 0, term = 0;
    long val;
    auto bad = [&](const char* msg) {
        err_line(msg, name);
        std::fclose(f);
        return false;
    };
    while (scan_int(f, &val, &term)) {
        if (n >= kMaxScans) return bad("Too many scans defined in file %s\n");
        jpeg_scan_info& s = scans[n];
        s.component_index[0] = int(val);
        int comps = 1;
        while (term == ' ') {
            if (comps >= MAX_COMPS_IN_SCAN) return bad("Too many components in one scan in file %s\n");
            if (!scan_int(f, &val, &term)) return bad("Invalid scan entry format in file %s\n");
            s.component_index[comps++] = int(val);
        }
        s.comps_in_scan = comps;
        if (term == ':') {
            long v[4];
            for (int k = 0; k < 4; ++k) {
                if (!scan_int(f, &v[k], &term) || (k < 3 && term != ' '))
                    return bad("Invalid scan entry format in file %s\n");
            }
            s.Ss = int(v[0]);
            s.Se = int(v[1]);
            s.Ah = int(v[2]);
            s.Al = int(v[3]);
        } else {
            s.Ss = 0;
            s.Se = DCTSIZE2 - 1;
            s.Ah = 0;
            s.Al = 0;
        }
        if (term != ';' && term != EOF) return bad("Invalid scan entry format in file %s\n");
        ++n;
    }
    if (term != EOF) return bad("Non-numeric data in file %s\n");
    std::fclose(f);
    // An empty script leaves the scans as they were, including those set up by -progressive.
    if (n > 0) {
        // libjpeg uses the pointer until the image is finished, so the entries move from the stack
        // to the image pool. The file is closed before this because alloc_small can fail with a
        // jump to compress().
        auto* copy = static_cast<jpeg_scan_info*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, std::size_t(n) * sizeof(jpeg_scan_info)));
        std::memcpy(copy, scans, std::size_t(n) * sizeof(jpeg_scan_info));
        cinfo->scan_info = copy;
        cinfo->num_scans = n;
    }
    return true;
}

// A short list repeats its last number: "0,1" gives table 0 to component 0 and table 1 to the
// rest. All MAX_COMPONENTS entries can be written because jpeg_set_defaults has allocated them.
bool set_quant_slots(j_compress_ptr cinfo, const char* arg) {
    int val = 0;
    for (int ci = 0; ci < MAX_COMPONENTS; ++ci) {
        if (*arg) {
            char ch = ',';
            if (std::sscanf(arg, "%d%c", &val, &ch) < 1 || ch != ',') return false;
            if (val < 0 || val >= NUM_QUANT_TBLS) {
                err_line("JPEG quantization tables are numbered 0..%d\n", NUM_QUANT_TBLS - 1);
                return false;
            }
            cinfo->comp_info[ci].quant_tbl_no = val;
            while (*arg && *arg++ != ',') {
            }
        } else {
            cinfo->comp_info[ci].quant_tbl_no = val;
        }
    }
    return true;
}

// Unlike the table slots, missing items become 1x1 instead of repeating: "2x2" sets component 0 to
// 2 by 2 and the others to 1 by 1.
bool set_sample_factors(j_compress_ptr cinfo, const char* arg) {
    for (int ci = 0; ci < MAX_COMPONENTS; ++ci) {
        if (*arg) {
            int h = 0, v = 0;
            char ch1 = 'x', ch2 = ',';
            if (std::sscanf(arg, "%d%c%d%c", &h, &ch1, &v, &ch2) < 3 || (ch1 != 'x' && ch1 != 'X') || ch2 != ',')
                return false;
            if (h <= 0 || h > 4 || v <= 0 || v > 4) {
                err_line("JPEG sampling factors must be 1..4\n");
                return false;
            }
            cinfo->comp_info[ci].h_samp_factor = h;
            cinfo->comp_info[ci].v_samp_factor = v;
            while (*arg && *arg++ != ',') {
            }
        } else {
            cinfo->comp_info[ci].h_samp_factor = 1;
            cinfo->comp_info[ci].v_samp_factor = 1;
        }
    }
    return true;
}

// One pass over the switches; false on a usage error. *input receives the
// index of the first name. With `apply` the switches go into the object.
bool parse_switches(j_compress_ptr cinfo, int argc, char** argv, bool apply, int* input) {
    // The shared fields and the trace level are reset on entry, so the second pass starts afresh
    // instead of adding to the first.
    CjpegState& st = cjpegState();
    // scale stays 100 unless -quality is given, so a -qtables file is used as written. Deriving it
    // from the default quality 75 would give 50 and halve the tables.
    int quality = 75, scale = 100;
    boolean baseline = FALSE;
    bool progressive = false;
    const char *qtables = nullptr, *qslots = nullptr, *samples = nullptr, *scans = nullptr;
    st.isTarga = false;
    st.outfileName = nullptr;
    cinfo->err->trace_level = 0;
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg || arg[0] != '-') break;
        ++arg;
        // Moves i on to the switch's value; past the last argument it gives null, which the
        // callers turn into a usage error.
        auto next = [&]() -> const char* { return ++i < argc ? argv[i] : nullptr; };
        // The least lengths settle shared beginnings: "-q" is quality, since qslots and qtables
        // need two letters, and "-d" is debug, since dct needs two. "-s" matches nothing and is a
        // usage error.
        if (keymatch(arg, "arithmetic", 1)) {
            err_line("%s: sorry, arithmetic coding not supported\n", st.programName);
            return false;
        } else if (keymatch(arg, "baseline", 1)) {
            baseline = TRUE;
        } else if (keymatch(arg, "dct", 2)) {
            const char* v = next();
            if (!v) return false;
            J_DCT_METHOD m;
            if (keymatch(v, "int", 1)) m = JDCT_ISLOW;
            else if (keymatch(v, "fast", 2)) m = JDCT_IFAST;
            else if (keymatch(v, "float", 2)) m = JDCT_FLOAT;
            else return false;
            if (apply) cinfo->dct_method = m;
        } else if (keymatch(arg, "debug", 1) || keymatch(arg, "verbose", 1)) {
            if (!st.bannerPrinted) {
                err_line("Independent JPEG Group's CJPEG, version %s\n%s\n", "6  2-Aug-95",
                         "Copyright (C) 1995, Thomas G. Lane");
                st.bannerPrinted = true;
            }
            cinfo->err->trace_level++;
        } else if (keymatch(arg, "grayscale", 2) || keymatch(arg, "greyscale", 2)) {
            if (apply) jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
        } else if (keymatch(arg, "maxmemory", 3)) {
            const char* v = next();
            long lval;
            char ch = 'x';
            if (!v || std::sscanf(v, "%ld%c", &lval, &ch) < 1 || lval < 0) return false;
            // "8m" becomes 8000 here and 8000000 bytes below; plain "8" gives 8000 bytes.
            if (ch == 'm' || ch == 'M') lval *= 1000L;
            if (apply) cinfo->mem->max_memory_to_use = lval * 1000L;
        } else if (keymatch(arg, "optimize", 1) || keymatch(arg, "optimise", 1)) {
            if (apply) cinfo->optimize_coding = TRUE;
        } else if (keymatch(arg, "outfile", 4)) {
            const char* v = next();
            if (!v) return false;
            st.outfileName = v;
        } else if (keymatch(arg, "progressive", 1)) {
            progressive = true;
        } else if (keymatch(arg, "quality", 1)) {
            const char* v = next();
            char extra;
            if (!v || std::sscanf(v, "%d%c", &quality, &extra) != 1) return false;
            scale = jpeg_quality_scaling(quality);
        } else if (keymatch(arg, "qslots", 2)) {
            if (!(qslots = next())) return false;
        } else if (keymatch(arg, "qtables", 2)) {
            if (!(qtables = next())) return false;
        } else if (keymatch(arg, "restart", 1)) {
            const char* v = next();
            long lval;
            char ch = 'x';
            if (!v || std::sscanf(v, "%ld%c", &lval, &ch) < 1 || lval < 0 || lval > 65535L) return false;
            if (apply) {
                if (ch == 'b' || ch == 'B') {
                    cinfo->restart_interval = unsigned(lval);
                    // libjpeg derives the interval from restart_in_rows whenever that is above
                    // zero, so it is cleared for a count in blocks to hold.
                    cinfo->restart_in_rows = 0;
                } else {
                    cinfo->restart_in_rows = int(lval);
                }
            }
        } else if (keymatch(arg, "sample", 2)) {
            if (!(samples = next())) return false;
        } else if (keymatch(arg, "scans", 2)) {
            if (!(scans = next())) return false;
        } else if (keymatch(arg, "smooth", 2)) {
            const char* v = next();
            int val;
            char extra;
            if (!v || std::sscanf(v, "%d%c", &val, &extra) != 1 || val < 0 || val > 100) return false;
            if (apply) cinfo->smoothing_factor = val;
        } else if (keymatch(arg, "targa", 1)) {
            st.isTarga = true;
        } else {
            return false;
        }
    }
    *input = i;
    // These steps wait for the end of the loop so that their order does not depend on the order of
    // the switches. jpeg_set_colorspace, called for -grayscale, resets table numbers and sampling
    // factors, so -qslots and -sample must come after it.
    if (apply) {
        // Writes the standard tables, so it has to run before -qtables replaces them.
        jpeg_set_quality(cinfo, quality, baseline);
        if (qtables && !read_quant_tables(cinfo, qtables, scale, baseline)) return false;
        if (qslots && !set_quant_slots(cinfo, qslots)) return false;
        if (samples && !set_sample_factors(cinfo, samples)) return false;
        // Builds a script for the colour space chosen above; a -scans file read next replaces it.
        if (progressive) jpeg_simple_progression(cinfo);
        if (scans && !read_scan_script(cinfo, scans)) return false;
    }
    return true;
}

// Everything the conversion holds; plain data, so a jump back skips no destructor.
struct Job {
    jpeg_compress_struct cinfo;
    FrontError err;
    std::FILE* in;
    std::FILE* out;
    int argc;
    char** argv;
    const char* inName;
    bool useDensity;
    bool created;
    // Set once the writer is constructed, so that RunCjpeg runs its destructor only then.
    bool writerMade;
};

enum class Outcome { ok, usage, failed };

// All libjpeg calls sit here, between the jump-back point and the release.
Outcome compress(Job* job, codecs::SafeFileWriter* writer) {
    j_compress_ptr cinfo = &job->cinfo;
    // Must precede the first libjpeg call, since a failure there jumps to here. What RunCjpeg
    // needs afterwards is kept in *job, because locals changed after setjmp are not reliable after
    // a jump. The Job starts zeroed, so destroying also works if jpeg_create_compress itself
    // failed.
    if (setjmp(job->err.back)) {
        jpeg_destroy_compress(cinfo);
        return Outcome::failed;
    }
    jpeg_create_compress(cinfo);
    job->created = true;
    job->err.pub.addon_message_table = kMessageTable;
    job->err.pub.first_addon_message = kMsgFirst;
    job->err.pub.last_addon_message = kMsgLast;
    // jpeg_set_defaults needs some input colour space; the real one is known only after the
    // reader's start.
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    int first = 0;
    if (!parse_switches(cinfo, job->argc, job->argv, false, &first)) {
        jpeg_destroy_compress(cinfo);
        return Outcome::usage;
    }
    const CjpegState& st = cjpegState();
    int names = job->argc - first;
    if ((st.outfileName && names != 1) || (!st.outfileName && names != 2)) {
        err_line("%s: must name one input and one output file\n", st.programName);
        jpeg_destroy_compress(cinfo);
        return Outcome::usage;
    }
    job->inName = job->argv[first];
    const char* outName = st.outfileName ? st.outfileName : job->argv[first + 1];
    if (!job->inName || !outName || !*job->inName || !*outName) {  // no standard input or output
        jpeg_destroy_compress(cinfo);
        return Outcome::usage;
    }
    std::size_t inLen = std::strlen(job->inName);
    job->useDensity = !(inLen >= 4 && (std::strcmp(job->inName + inLen - 4, ".TMB") == 0 ||
                                       std::strcmp(job->inName + inLen - 4, ".tmb") == 0));
    job->in = win32::fopen_for_reading(job->inName);
    if (!job->in) {
        err_line("%s: can't open %s\n", st.programName, job->inName);
        jpeg_destroy_compress(cinfo);
        return Outcome::failed;
    }
    // The input is open by now, so a missing input does not touch the output file. The object is
    // built in RunCjpeg's storage, which outlives a jump.
    new (writer) codecs::SafeFileWriter(outName);
    job->writerMade = true;
    job->out = writer->file();
    if (!job->out) {
        err_line("%s: can't open %s\n", st.programName, outName);
        jpeg_destroy_compress(cinfo);
        return Outcome::failed;
    }
    Reader* reader = choose_reader(cinfo, job->in, st.isTarga);
    // Set after creation, because the allocation zeroes the reader, and before start, which uses
    // them.
    reader->file = job->in;
    reader->use_density = job->useDensity;
    (*reader->start)(cinfo, reader);
    // Picks the JPEG colour space from what the reader stored. This resets the component settings,
    // so the applying pass over the switches must follow it.
    jpeg_default_colorspace(cinfo);
    if (!parse_switches(cinfo, job->argc, job->argv, true, &first)) {
        jpeg_destroy_compress(cinfo);
        return Outcome::usage;
    }
    jpeg_stdio_dest(cinfo, job->out);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JDIMENSION n = (*reader->read_rows)(cinfo, reader);
        jpeg_write_scanlines(cinfo, reader->rows, n);
    }
    (*reader->finish)(cinfo, reader);
    // Frees the image pool, where the reader and its arrays live, so the reader's finish has to
    // run first.
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return Outcome::ok;
}

}  // namespace

// Returns 1 for success and 0 for failure, the reverse of a process exit code.
int RunCjpeg(int argc, char** argv) {
    CjpegState& st = cjpegState();
    st.programName = (argc > 0 && argv && argv[0] && argv[0][0]) ? argv[0] : "cjpeg";
    auto* job = new (std::nothrow) Job{};
    if (!job) return 0;
    job->argc = argc;
    job->argv = argv;
    // Fills in the default handlers, so the front end's own are set after it. It must precede
    // jpeg_create_compress, which already reports through cinfo.err.
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = front_error_exit;
    job->err.pub.emit_message = front_emit;
    job->err.pub.output_message = front_output;
    // The writer lives in raw storage so that a jump back skips no destructor
    // inside compress(); it is destroyed here.
    alignas(codecs::SafeFileWriter) unsigned char storage[sizeof(codecs::SafeFileWriter)];
    auto* writer = reinterpret_cast<codecs::SafeFileWriter*>(storage);
    job->out = nullptr;
    Outcome r = compress(job, writer);
    if (r == Outcome::usage) usage();
    if (job->in) std::fclose(job->in);
    bool ok = false;
    if (job->writerMade) {
        // Outcome::ok means jpeg_finish_compress has flushed the data to the file; in the other
        // cases the writer is destroyed uncommitted.
        ok = r == Outcome::ok && job->out && writer->commit();
        writer->~SafeFileWriter();
    }
    delete job;
    return ok ? 1 : 0;
}
