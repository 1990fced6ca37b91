// Per-module resource tables: dialogs, menus, accelerators, strings, bitmaps,
// icons, cursors, raw data and version information; the Load* calls.
#include <QCursor>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "gdi/dc_internal.h"
#include "win32/window_testing.h"
#include "window/wm_internal.h"

namespace win32 {

// Holds the resources that the program registers at run time and answers the Win32 calls that look
// them up. The register_* functions fill a table per module, plus one common list of raw data that
// also holds bitmaps. A lookup turns the name into a ResName, takes the modules from search_order
// and returns the first match. Bitmaps, icons and custom cursors are built anew from the stored
// data on each load, whereas raw data and templates are handed out as pointers into the tables.
// Version information is packed into a flat block that VerQueryValue later reads without the
// tables.
ResName::ResName(const char* s) {
    if (!s) return;
    // A pointer value below 65536 is a number from MAKEINTRESOURCE and must not be read as text.
    if (IS_INTRESOURCE(s)) {
        number = static_cast<int>(reinterpret_cast<std::uintptr_t>(s));
    } else if (s[0] == '#') {
        // The text "#123" means the same resource as the number 123.
        number = std::atoi(s + 1);
    } else {
        // Upper case on both sides makes the plain comparison in operator== ignore case.
        name = QString::fromUtf8(s).toUpper().toStdString();
    }
}

bool ResName::operator==(const ResName& o) const {
    // If either side has a number, only the numbers count, so a numbered resource does not match a
    // named one.
    if (number >= 0 || o.number >= 0) return number == o.number;
    return name == o.name;
}

namespace {

// The address of a Raw doubles as its HRSRC and HGLOBAL. It therefore lives in a std::list, whose
// elements stay in place when more are added.
struct Raw {
    HMODULE module;
    ResName type, id;
    std::vector<BYTE> data;
};

// Either a stock Qt shape or, with `custom` set, an image with its hot spot. DestroyCursor accepts
// only the custom kind.
struct CursorObj {
    QImage image;
    QPoint hot;
    Qt::CursorShape shape = Qt::ArrowCursor;
    bool custom = false;
};

// The vectors may hold the same id twice, and the first one registered is found. Strings sit in a
// map, where the last one registered wins.
struct Module {
    HMODULE handle;
    std::string name;
    std::vector<std::pair<ResName, DialogTemplate>> dialogs;
    std::vector<std::pair<ResName, MenuTemplate>> menus;
    std::vector<std::pair<ResName, std::vector<AccelEntry>>> accels;
    std::map<UINT, std::string> strings;
    std::vector<std::pair<ResName, std::pair<QImage, QPoint>>> icons, cursors;
    std::vector<VersionInfo> versions;
};

struct Resources {
    std::mutex m;
    std::vector<std::unique_ptr<Module>> modules;
    std::list<Raw> raw;
    // Module handles are plain numbers counted up from here, not addresses, and serve only for
    // comparison.
    std::uintptr_t next = 0x400000;
    std::map<HCURSOR, CursorObj> cursor_objs;
    std::map<int, HCURSOR> system_cursors;
    // Cursor handles are counted up in the same way and are not used again after DestroyCursor.
    std::uintptr_t next_cursor = 0x7C000000;
    bool hide_versions = false;
};
// Created on first use, so that static initialisers may register resources in any order, and not
// destroyed, so that late lookups at exit still work.
Resources& res() {
    static Resources* r = new Resources;
    return *r;
}

Module* module_of(HMODULE h) {
    for (auto& m : res().modules)
        if (m->handle == h) return m.get();
    return nullptr;
}

// A handle not seen before gets an empty table, so resources can be registered for handles that
// did not come from register_module. Modules are held through unique_ptr, so the pointer stays
// valid as the list grows.
Module* ensure_module(HMODULE h) {
    if (Module* m = module_of(h)) return m;
    auto m = std::make_unique<Module>();
    m->handle = h;
    Module* p = m.get();
    res().modules.push_back(std::move(m));
    return p;
}

// The modules to search: the given one; with NULL the program's, then all.
std::vector<Module*> search_order(HMODULE h) {
    std::vector<Module*> out;
    // A given module is searched alone, without falling back on the others; an unknown handle
    // gives an empty list and thus no match.
    if (h) {
        if (Module* m = module_of(h)) out.push_back(m);
        return out;
    }
    if (Module* m = module_of(program_module())) out.push_back(m);
    for (auto& m : res().modules)
        if (m->handle != program_module()) out.push_back(m.get());
    return out;
}

// The result points into the table itself. Registering another entry of the same kind for that
// module may move the entries and leave the pointer dangling.
template <class V>
const typename V::value_type::second_type* find_in(const V& v, const ResName& id) {
    for (auto& [k, val] : v)
        if (k == id) return &val;
    return nullptr;
}

HCURSOR new_cursor(CursorObj c) {
    auto& r = res();
    HCURSOR h = reinterpret_cast<HCURSOR>(r.next_cursor);
    r.next_cursor += 0x10;
    r.cursor_objs[h] = std::move(c);
    return h;
}

// Turns an image into the two masks CreateIcon expects. Partial transparency is lost: alpha 128
// and above becomes opaque, anything below fully transparent.
HICON icon_from_image(const QImage& src, QPoint hot, bool is_icon) {
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    int w = img.width(), h = img.height();
    // AND mask: 1 where transparent; XOR: the colour where opaque, else black.
    int mstride = ((w + 15) / 16) * 2;
    std::vector<BYTE> andbits(static_cast<std::size_t>(mstride * h), 0);
    std::vector<BYTE> xorbits(static_cast<std::size_t>(w * 4 * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QRgb c = img.pixel(x, y);
            bool opaque = qAlpha(c) >= 128;
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in the second byte of the
            // row.
            if (!opaque) andbits[static_cast<std::size_t>(y * mstride + x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
            BYTE* d = &xorbits[static_cast<std::size_t>((y * w + x) * 4)];
            if (opaque) {
                // Colour bytes are stored in the order blue, green, red. The fourth byte stays 0.
                d[0] = static_cast<BYTE>(qBlue(c));
                d[1] = static_cast<BYTE>(qGreen(c));
                d[2] = static_cast<BYTE>(qRed(c));
            }
        }
    (void)hot;
    (void)is_icon;
    return CreateIcon(nullptr, w, h, 1, 32, andbits.data(), xorbits.data());
}

}  // namespace

HMODULE register_module(const char* name) {
    auto& r = res();
    std::lock_guard<std::mutex> lock(r.m);
    HMODULE h = reinterpret_cast<HMODULE>(r.next);
    r.next += 0x10000;
    // Unlike the other register functions, this one hands out a new handle on every call, even for
    // a name already in use.
    ensure_module(h)->name = name ? name : "";
    return h;
}

HMODULE program_module() {
    // Registered on first use under an empty name. GetModuleHandle skips empty names, so the
    // program is reached by passing null and not by name.
    static HMODULE h = register_module("");
    return h;
}

// Does not replace an entry with the same id: the older one stays in front and continues to be
// found.
void register_dialog(HMODULE module, ResName id, DialogTemplate tpl) {
    ensure_module(module)->dialogs.emplace_back(std::move(id), std::move(tpl));
}
void register_menu(HMODULE module, ResName id, MenuTemplate tpl) {
    ensure_module(module)->menus.emplace_back(std::move(id), std::move(tpl));
}
void register_accelerators(HMODULE module, ResName id, std::vector<AccelEntry> table) {
    ensure_module(module)->accels.emplace_back(std::move(id), std::move(table));
}
void register_string(HMODULE module, UINT id, std::string text) { ensure_module(module)->strings[id] = std::move(text); }
void register_bitmap(HMODULE module, ResName id, std::vector<BYTE> packed_dib) {
    ensure_module(module);
    // Bitmaps go into the raw list under RT_BITMAP, where both LoadBitmap and FindResource can
    // find them.
    res().raw.push_back(Raw{module, ResName(RT_BITMAP), std::move(id), std::move(packed_dib)});
}
void register_bitmap_xpm(HMODULE module, ResName id, const char* const* xpm) {
    QImage img(xpm);
    // Stored as a 24-bit DIB, so transparent parts of the XPM do not survive.
    register_bitmap(module, std::move(id), wm::packed_dib_from_image(img));
}
void register_icon_xpm(HMODULE module, ResName id, const char* const* xpm) {
    ensure_module(module)->icons.emplace_back(std::move(id), std::make_pair(QImage(xpm), QPoint()));
}
void register_cursor_xpm(HMODULE module, ResName id, const char* const* xpm, int hot_x, int hot_y) {
    ensure_module(module)->cursors.emplace_back(std::move(id), std::make_pair(QImage(xpm), QPoint(hot_x, hot_y)));
}
void register_raw(HMODULE module, ResName type, ResName id, std::vector<BYTE> data) {
    ensure_module(module);
    res().raw.push_back(Raw{module, std::move(type), std::move(id), std::move(data)});
}
void register_version(HMODULE module, VersionInfo info) { ensure_module(module)->versions.push_back(std::move(info)); }
// While hidden, version_for finds nothing, so the size query returns 0 and GetFileVersionInfo
// fails.
void set_version_info_hidden(bool hidden) { res().hide_versions = hidden; }

const DialogTemplate* find_dialog_template(HMODULE module, ResName id) {
    for (Module* m : search_order(module))
        if (auto* t = find_in(m->dialogs, id)) return t;
    return nullptr;
}

const MenuTemplate* find_menu_template(HMODULE module, ResName id) {
    for (Module* m : search_order(module))
        if (auto* t = find_in(m->menus, id)) return t;
    return nullptr;
}

const std::vector<AccelEntry>* find_accel_template(HMODULE module, ResName id) {
    for (Module* m : search_order(module))
        if (auto* t = find_in(m->accels, id)) return t;
    return nullptr;
}

}  // namespace win32

namespace win32::wm {
// Lays out a header followed directly by 24-bit pixels, the form bitmap_from_packed reads back.
std::vector<BYTE> packed_dib_from_image(const QImage& src) {
    QImage img = src.convertToFormat(QImage::Format_RGB888);
    int w = img.width(), h = img.height();
    std::size_t stride = dib_stride(w, 24);
    std::vector<BYTE> out(sizeof(BITMAPINFOHEADER) + stride * static_cast<std::size_t>(h));
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof bi;
    bi.biWidth = w;
    // A positive height means that the bottom row comes first.
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    bi.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(h));
    std::memcpy(out.data(), &bi, sizeof bi);
    BYTE* px = out.data() + sizeof bi;
    for (int y = 0; y < h; ++y) {
        // Row 0 of the output is therefore the last line of the image. Bytes that pad a row stay 0
        // from the vector's construction.
        const uchar* s = img.constScanLine(h - 1 - y);
        BYTE* d = px + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < w; ++x) {
            // Qt stores red, green, blue and a DIB blue, green, red, so the outer two are swapped.
            d[x * 3 + 0] = s[x * 3 + 2];
            d[x * 3 + 1] = s[x * 3 + 1];
            d[x * 3 + 2] = s[x * 3 + 0];
        }
    }
    return out;
}

// Returns null if the header is cut short, the pixels would start beyond the data or
// picture_size_ok rejects the dimensions. The caller owns the bitmap.
HBITMAP bitmap_from_packed(const std::vector<BYTE>& dib) {
    if (dib.size() < sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER bi;
    std::memcpy(&bi, dib.data(), sizeof bi);
    if (bi.biSize < sizeof bi || bi.biSize > dib.size()) return nullptr;
    // A colour count of 0 means the full palette for up to 8 bits per pixel. With 4 bits this is
    // 16 entries of 4 bytes, so behind a 40-byte header the pixels start at 104.
    std::size_t colors = bi.biClrUsed ? bi.biClrUsed : (bi.biBitCount <= 8 ? (1u << bi.biBitCount) : 0);
    // Three colour masks of 4 bytes each follow the 40-byte header with BI_BITFIELDS; longer
    // headers contain them.
    std::size_t off = bi.biSize + colors * 4 + (bi.biCompression == BI_BITFIELDS && bi.biSize == 40 ? 12 : 0);
    // A negative height marks a picture stored top row first. It is negated in 64 bits, because
    // the smallest 32-bit value has no positive counterpart.
    const std::int64_t rows = bi.biHeight < 0 ? -static_cast<std::int64_t>(bi.biHeight) : bi.biHeight;
    if (off > dib.size() || !picture_size_ok(bi.biWidth, rows)) return nullptr;
    const int h = static_cast<int>(rows);
    HDC screen = gdi::create_screen_dc();
    HBITMAP bm = CreateCompatibleBitmap(screen, bi.biWidth, h);
    SetDIBitsN(screen, bm, 0, static_cast<UINT>(h), dib.data() + off,
               dib.size() - off, reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS);
    DeleteDC(screen);
    return bm;
}

QCursor qt_cursor(HCURSOR c) {
    auto& r = win32::res();
    auto it = r.cursor_objs.find(c);
    // An unknown or destroyed handle shows the arrow.
    if (it == r.cursor_objs.end()) return QCursor(Qt::ArrowCursor);
    if (it->second.custom) return QCursor(QPixmap::fromImage(it->second.image), it->second.hot.x(), it->second.hot.y());
    return QCursor(it->second.shape);
}
}  // namespace win32::wm

namespace win32::testing {
QImage cursor_image(HCURSOR cursor, POINT* hot) {
    auto& r = win32::res();
    auto it = r.cursor_objs.find(cursor);
    // For an unknown handle `hot` is left untouched. A system cursor is found, but has a null
    // image and the hot spot (0, 0).
    if (it == r.cursor_objs.end()) return {};
    if (hot) *hot = {it->second.hot.x(), it->second.hot.y()};
    return it->second.image;
}
}  // namespace win32::testing

using namespace win32;

HMODULE GetModuleHandle(LPCSTR name) {
    if (!name) return program_module();
    QString n = QString::fromUtf8(name);
    for (auto& m : res().modules) {
        QString mn = QString::fromStdString(m->name);
        // The name matches with or without an extension and in any case: a module "tools" answers
        // to "TOOLS" and "tools.dll", but not to "toolset".
        if (!mn.isEmpty() && (mn.compare(n, Qt::CaseInsensitive) == 0 || n.startsWith(mn + ".", Qt::CaseInsensitive)))
            return m->handle;
    }
    return nullptr;
}

int LoadString(HINSTANCE inst, UINT id, LPSTR out, int size) {
    // Leaves an empty string in the buffer if the id is not found.
    if (out && size > 0) out[0] = 0;
    for (Module* m : search_order(inst)) {
        auto it = m->strings.find(id);
        if (it != m->strings.end()) return win32::wm::copy_out(it->second, out, size);
    }
    return 0;
}

// Each call builds a new bitmap, which belongs to the caller.
HBITMAP LoadBitmap(HINSTANCE inst, LPCSTR name) {
    ResName id(name);
    for (Module* m : search_order(inst))
        for (auto& r : res().raw)
            if (r.module == m->handle && r.type == ResName(RT_BITMAP) && r.id == id) return wm::bitmap_from_packed(r.data);
    return nullptr;
}

HCURSOR LoadCursor(HINSTANCE inst, LPCSTR name) {
    auto& r = res();
    // A number without a module means a system cursor, and an unlisted one fails here without a
    // search of the program's resources. Numbered cursors of the program need its module handle;
    // named ones are found without it.
    if (!inst && IS_INTRESOURCE(name)) {
        int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
        auto it = r.system_cursors.find(id);
        if (it != r.system_cursors.end()) return it->second;
        CursorObj c;
        switch (id) {
        case 32512: c.shape = Qt::ArrowCursor; break;
        case 32513: c.shape = Qt::IBeamCursor; break;
        case 32514: c.shape = Qt::WaitCursor; break;
        case 32515: c.shape = Qt::CrossCursor; break;
        case 32516: c.shape = Qt::UpArrowCursor; break;
        case 32642: c.shape = Qt::SizeFDiagCursor; break;
        case 32643: c.shape = Qt::SizeBDiagCursor; break;
        case 32644: c.shape = Qt::SizeHorCursor; break;
        case 32645: c.shape = Qt::SizeVerCursor; break;
        case 32646: c.shape = Qt::SizeAllCursor; break;
        case 32648: c.shape = Qt::ForbiddenCursor; break;
        case 32649: c.shape = Qt::PointingHandCursor; break;
        case 32650: c.shape = Qt::BusyCursor; break;
        case 32651: c.shape = Qt::WhatsThisCursor; break;
        default: return nullptr;
        }
        HCURSOR h = new_cursor(c);
        // Kept so that later calls get the same handle; new_cursor would otherwise add an entry on
        // each load.
        r.system_cursors[id] = h;
        return h;
    }
    ResName id(name);
    for (Module* m : search_order(inst))
        for (auto& [k, v] : m->cursors)
            if (k == id) {
                CursorObj c;
                c.image = v.first.convertToFormat(QImage::Format_ARGB32);
                c.hot = v.second;
                c.custom = true;
                // Custom cursors are not shared: each load makes a new entry, which stays until
                // DestroyCursor.
                return new_cursor(c);
            }
    return nullptr;
}

BOOL DestroyCursor(HCURSOR cursor) {
    auto& r = res();
    auto it = r.cursor_objs.find(cursor);
    // System cursors are refused, since system_cursors still holds their handles and would go on
    // returning them.
    if (it == r.cursor_objs.end() || !it->second.custom) return FALSE;
    r.cursor_objs.erase(it);
    return TRUE;
}

// The requested size is not used; images keep the size they are stored in.
HANDLE LoadImage(HINSTANCE inst, LPCSTR name, UINT type, int, int, UINT flags) {
    if (flags & LR_LOADFROMFILE) {
        // Loading from a file needs a path, so a resource number is rejected before it is read as
        // text.
        if (!name || IS_INTRESOURCE(name)) return nullptr;
        QImage img(QString::fromUtf8(name));
        if (img.isNull()) return nullptr;
        if (type == IMAGE_BITMAP) return gdi::create_bitmap_from_qimage(img);
        if (type == IMAGE_ICON) return icon_from_image(img, {}, true);
        // Any type other than bitmap or icon ends up here as a cursor with its hot spot at (0, 0).
        CursorObj c;
        c.image = img.convertToFormat(QImage::Format_ARGB32);
        c.custom = true;
        return new_cursor(c);
    }
    if (type == IMAGE_BITMAP) return LoadBitmap(inst, name);
    if (type == IMAGE_CURSOR) return LoadCursor(inst, name);
    if (type == IMAGE_ICON) {
        if (!inst) return LoadIcon(nullptr, name);
        ResName id(name);
        for (Module* m : search_order(inst))
            for (auto& [k, v] : m->icons)
                if (k == id) return icon_from_image(v.first, {}, true);
    }
    return nullptr;
}

HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
    ResName id(name), t(type);
    for (Module* m : search_order(module))
        for (auto& r : res().raw)
            if (r.module == m->handle && r.type == t && r.id == id) return reinterpret_cast<HRSRC>(&r);
    return nullptr;
}

// Compares the handle with the addresses of known entries before it is dereferenced, so a foreign
// value gives null and is not followed.
static Raw* raw_of(HRSRC h) {
    for (auto& r : res().raw)
        if (reinterpret_cast<HRSRC>(&r) == h) return &r;
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC r) { return raw_of(r) ? reinterpret_cast<HGLOBAL>(r) : nullptr; }
// The pointer leads to the stored bytes, not to a copy, so writing through it changes the resource
// for later users. An empty resource gives null.
LPVOID LockResource(HGLOBAL h) {
    Raw* r = raw_of(reinterpret_cast<HRSRC>(h));
    return r && !r->data.empty() ? r->data.data() : nullptr;
}
DWORD SizeofResource(HMODULE, HRSRC h) {
    Raw* r = raw_of(h);
    return r ? static_cast<DWORD>(r->data.size()) : 0;
}
BOOL FreeResource(HGLOBAL) { return FALSE; }

// ---- version information ---------------------------------------------------------------------------
// The block: VS_FIXEDFILEINFO, the translation DWORD, then "key\0value\0" pairs and a final "\0".
static const VersionInfo* version_for(LPCSTR file) {
    if (res().hide_versions || !file) return nullptr;
    QString f = QString::fromUtf8(file);
    // Cuts off the path at either kind of slash: "C:\app\tools.dll" becomes "tools.dll".
    QString base = f.section('/', -1).section('\\', -1);
    QString prog = QString::fromStdString(win32::program_path());
    for (auto& m : res().modules)
        for (auto& v : m->versions) {
            QString vf = QString::fromStdString(v.file);
            if (!vf.isEmpty() && vf.compare(base, Qt::CaseInsensitive) == 0) return &v;
            if (m->handle == program_module() && (f == prog || vf.isEmpty())) return &v;
        }
    return nullptr;
}

static std::vector<BYTE> version_block(const VersionInfo& v) {
    // The fixed part, the translation as VarFileInfo gives it (callers may
    // alter it in place), a private copy naming the string table, the strings.
    std::vector<BYTE> out(sizeof(VS_FIXEDFILEINFO) + 8);
    VS_FIXEDFILEINFO fi{};
    fi.dwSignature = 0xFEEF04BD;
    fi.dwStrucVersion = 0x00010000;
    fi.dwFileVersionMS = v.file_version_ms;
    fi.dwFileVersionLS = v.file_version_ls;
    fi.dwProductVersionMS = v.product_version_ms;
    fi.dwProductVersionLS = v.product_version_ls;
    fi.dwFileOS = 0x40004;
    fi.dwFileType = 1;
    std::memcpy(out.data(), &fi, sizeof fi);
    // Swaps the halves so that the language comes first in memory: 0x040904B0 becomes 0x04B00409,
    // stored as the words 0x0409 and 0x04B0 on a little-endian machine.
    DWORD tr = (v.translation >> 16) | (v.translation << 16);  // WORD language, WORD code page
    std::memcpy(out.data() + sizeof fi, &tr, 4);
    // VerQueryValue checks string queries against this second copy, so they still match after a
    // caller has changed the first.
    std::memcpy(out.data() + sizeof fi + 4, &tr, 4);
    for (auto& [k, val] : v.strings) {
        out.insert(out.end(), k.begin(), k.end());
        out.push_back(0);
        out.insert(out.end(), val.begin(), val.end());
        out.push_back(0);
    }
    // An empty key ends the list. VerQueryValue gets no block size and relies on this byte to
    // stop.
    out.push_back(0);
    return out;
}

DWORD GetFileVersionInfoSize(LPCSTR file, LPDWORD handle) {
    if (handle) *handle = 0;
    const VersionInfo* v = version_for(file);
    // Builds the whole block just to measure it, so the size agrees with what GetFileVersionInfo
    // will copy.
    return v ? static_cast<DWORD>(version_block(*v).size()) : 0;
}

BOOL GetFileVersionInfo(LPCSTR file, DWORD, DWORD size, LPVOID data) {
    const VersionInfo* v = version_for(file);
    if (!v || !data) return FALSE;
    auto b = version_block(*v);
    // A buffer that is too small fails outright, as a shortened block would lack the final zero.
    if (size < b.size()) return FALSE;
    std::memcpy(data, b.data(), b.size());
    return TRUE;
}

// Finds a value in a block filled by GetFileVersionInfo. Results point into the caller's block and
// last only as long as it does.
BOOL VerQueryValue(LPCVOID data, LPCSTR sub, LPVOID* out, UINT* len) {
    if (!data || !sub || !out) return FALSE;
    auto* base = static_cast<const BYTE*>(data);
    QString s = QString::fromUtf8(sub).replace('/', '\\');
    if (s == "\\") {
        *out = const_cast<BYTE*>(base);
        if (len) *len = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    if (s.compare("\\VarFileInfo\\Translation", Qt::CaseInsensitive) == 0) {
        *out = const_cast<BYTE*>(base + sizeof(VS_FIXEDFILEINFO));
        if (len) *len = 4;
        return TRUE;
    }
    QStringList parts = s.split('\\', Qt::SkipEmptyParts);
    // What remains must have three parts, such as StringFileInfo, 040904B0 and a key.
    if (parts.size() != 3 || parts[0].compare("StringFileInfo", Qt::CaseInsensitive) != 0) return FALSE;
    DWORD tr;
    std::memcpy(&tr, base + sizeof(VS_FIXEDFILEINFO) + 4, 4);
    // Four hex digits for the language, then four for the code page: the stored 0x04B00409 gives
    // "040904b0". The comparison ignores case, so upper-case digits match as well.
    QString want = QString("%1%2").arg(tr & 0xFFFF, 4, 16, QChar('0')).arg(tr >> 16, 4, 16, QChar('0'));
    if (parts[1].compare(want, Qt::CaseInsensitive) != 0) return FALSE;
    std::string key = parts[2].toStdString();
    const char* p = reinterpret_cast<const char*>(base + sizeof(VS_FIXEDFILEINFO) + 8);
    while (*p) {
        const char* k = p;
        const char* v = k + std::strlen(k) + 1;
        if (QString::fromUtf8(k).compare(QString::fromStdString(key), Qt::CaseInsensitive) == 0) {
            *out = const_cast<char*>(v);
            // The length counts the closing zero, so an empty value has length 1.
            if (len) *len = static_cast<UINT>(std::strlen(v) + 1);
            return TRUE;
        }
        // Steps over the value and its zero to the next key. An empty value does not end the loop,
        // only an empty key does.
        p = v + std::strlen(v) + 1;
    }
    return FALSE;
}
