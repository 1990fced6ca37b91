// Saving the panel's picture: BMP, bzip2-packed BMP or JPEG. Every road
// writes a temporary file beside the target and renames it over the target
// only when it is complete.
#include "save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "app.h"
#include "bzip.h"
#include "mdiclient.h"
#include "nviewlib.h"
#include "owl/opensave.h"
#include "panel.h"
#include "win32/dialog.h"
#include "win32/files.h"
#include "win32/services.h"

namespace limnery {

const char* const kSaveFilter =
    "Bilder (*.jpg;*.bmp;*.bz2;)"
    "|*.jpg;*.bmp;*.bz2;"
    "|Bitmap (*.bmp)|*.bmp"
    "|Bitmap (*.bz2)|*.bz2"
    "|JPEG best (*.jpg)|*.jpg"
    "|JPEG hoch (*.jpg)|*.jpg"
    "|JPEG gut (*.jpg)|*.jpg";

const char* const kSavedOpenFilter =
    "Alles (*.jpg;*.jif;*.bmp;*.bz2;*.rle;*.dib;*.tga;*.cts;*.job;*.txt;*.pcx"
    "|*.jpg;*.jif;*.bmp;*.bz2;*.rle;*.dib;*.tga;*.cts;*.job;*.txt;*.pcx;"
    "|Bitmap (*.bmp; *.dib)|*.bmp; *.dib"
    "|Bitmap (*.bz2)|*.bz2"
    "|JPEG, JIF (*.jpg; *.jif)|*.jpg; *.jif"
    "|Jobs, Text (*.job; *.txt)|*.job; *.txt"
    "|Vorschau (*.cts)|*.cts"
    "|PCX (*.pcx)|*.pcx"
    "|RLE, TGA (*.rle; *.tga)|*.rle; *.tga";

namespace {

std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The picture as a BMP into `fd`, an empty file just made. Neither truncated
// on opening nor replaced by a renamed file: for both the file system would
// write the whole file out to disk when it is closed.
bool WriteBmpTo(const TDib& picture, int fd) {
    bool ok = picture.WriteTo(fd);
    const off_t end = ok ? ::lseek(fd, 0, SEEK_CUR) : -1;
    return end > 0 && ::ftruncate(fd, end) == 0;  // nothing after the picture
}

// A file without a name beside `target`, for the picture on its way.
int ScratchBeside(const std::string& target) { return win32::scratch_file(FileNameOf(target), FolderOf(target)); }

// Writes through `write` (given a stream on the file) into a temporary file
// beside `target` and renames it over the target; on failure the temporary
// file goes and the target stays as it was.
template <typename Write>
bool WriteBeside(const std::string& target, Write write) {
    win32::ReplacementFile file(target);
    const int fd = file.ok() ? file.dup_fd() : -1;
    std::FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!out) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    bool ok = write(out);
    ok = std::fclose(out) == 0 && ok;
    struct stat st {};
    return ok && ::fstat(file.fd(), &st) == 0 && st.st_size > 0 && file.commit();
}

bool PackBmp(const TDib& picture, const std::string& target) {
    // The BMP is packed from the descriptor it was written through.
    const int fd = win32::scratch_file("limnery-save");
    std::FILE* in = fd >= 0 && WriteBmpTo(picture, fd) && ::lseek(fd, 0, SEEK_SET) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!in) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    const bool ok = WriteBeside(target, [&](std::FILE* out) { return PackStream(in, out); });
    std::fclose(in);
    return ok;
}

}  // namespace

std::string SaveExtension(const std::string& path) {
    const std::string name = FileNameOf(path);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    for (std::size_t i = 0; i < ext.size() && i < 3; ++i)
        ext[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(ext[i])));
    return ext;
}

bool SaveBmp(const TDib& picture, const std::string& target) { return picture.WriteFile(target.c_str()); }

bool SaveBz2(const TDib& picture, const std::string& target) {
    const std::string ext = SaveExtension(target);
    return PackBmp(picture, ext == "bz2" ? target : target + ".bz2");
}

SaveResult SaveByFilter(TWindow* owner, const TDib& picture, const std::string& name, int filterIndex) {
    switch (filterIndex) {
        case 2: return SaveBmp(picture, name) ? SaveResult::Done : SaveResult::Failed;
        case 3: return SaveBz2(picture, name) ? SaveResult::Done : SaveResult::Failed;
        case 4:
        case 5:
        case 6: {
            const int quality = filterIndex == 4 ? 100 : filterIndex == 5 ? 85 : 70;
            return jpg_speichern(owner, const_cast<TDib*>(&picture), name.c_str(), quality) ? SaveResult::Done
                                                                                              : SaveResult::Failed;
        }
        default: break;
    }
    const std::string ext = SaveExtension(name);
    if (ext.empty()) return SaveResult::Nothing;
    bool done;
    if (ext == "bmp") done = SaveBmp(picture, name);
    else if (ext == "bz2") done = SaveBz2(picture, name);
    else done = jpg_speichern(owner, const_cast<TDib*>(&picture), name.c_str(), 85);
    return done ? SaveResult::Done : SaveResult::Failed;
}

}  // namespace limnery

bool jpg_speichern(TWindow* owner, TDib* picture, const char* path, int quality) {
    if (!picture || !path) return false;
    HBITMAP h = nullptr;
    const int temp = limnery::ScratchBeside(path);
    if (temp >= 0) {
        if (limnery::WriteBmpTo(*picture, temp)) h = NViewLibLoadDescriptor(temp);
        ::close(temp);
    }
    BITMAP bm{};
    if (!h || !::GetObject(h, sizeof bm, &bm)) {
        if (h) ::DeleteObject(h);
        const char* text = "Bild kann nicht als .jpg gespeichert werden!";
        if (owner) owner->MessageBox(text, "Fehler", MB_OK);
        else ::MessageBox(nullptr, text, "Fehler", MB_OK);
        return false;
    }
    const int r = NViewLibSaveAsJPG(quality, path);
    ::DeleteObject(h);
    return r != 0;
}

namespace limnery {

SaveResult SavePictureAs(TWindow* owner, TDib* picture) {
    auto* app = dynamic_cast<TLimneryApp*>(owner->GetApplication());
    if (!app) return SaveResult::Nothing;
    TOpenSaveDialog::TData& data = app->FileData;
    data.SetFilter(kSaveFilter);
    data.SetDefExt("bmp");
    data.Flags |= OFN_NOREADONLYRETURN | OFN_EXPLORER;
    data.FilterIndex = 0;
    SaveResult result = SaveResult::Nothing;
    win32::HelpTopicScope help("24334");
    if (TFileSaveDialog(owner, data).Execute() == IDOK && picture) {
        HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
        const std::string name = data.FileName;
        result = SaveByFilter(owner, *picture, name, data.FilterIndex);
        if (result == SaveResult::Failed) owner->MessageBox("Bild durch Laden überprüfen", "Fehlermeldung", MB_OK);
        ::SetCursor(previous);
    }
    data.SetFilter(kSavedOpenFilter);
    data.Flags &= ~static_cast<uint32>(OFN_EXPLORER | OFN_NOREADONLYRETURN);
    if (result == SaveResult::Done && app->Client) app->Client->MarkSaved(picture);
    return result;
}

}  // namespace limnery

void TBildDialog::CmSpeichernUnter() { limnery::SavePictureAs(this, PicturePtr ? *PicturePtr : nullptr); }
