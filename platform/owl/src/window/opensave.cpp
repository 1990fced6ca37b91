// Common-dialog wrappers over the layer's dialog service.
#include "owl/opensave.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "window/internal.h"

using owl_internal::dup_text;

// Runs the common dialogs for files, colours and fonts from a data object that carries both the
// request and the answer. Each Execute fills the system structure from the data, makes the call,
// stores the error code and copies results back only on IDOK. After a plain cancel the error is 0,
// which tells it from a failure. The file data owns its text buffers, and Run may replace the file
// name buffer with a larger one.
TOpenSaveDialog::TData::TData(uint32 flags, const char* filter, char* customFilter, const char* initialDir,
                              const char* defExt, int maxPath, int filterIndex)
    : Flags(flags), CustomFilter(customFilter), FilterIndex(filterIndex), MaxPath(maxPath > 0 ? maxPath : 260) {
    // MaxPath is already settled here: a value of 0 or less has become 260. The name must start as
    // an empty string because Run reads it as the preset.
    FileName = new char[static_cast<std::size_t>(MaxPath)];
    FileName[0] = 0;
    SetFilter(filter);
    SetInitialDir(initialDir);
    SetDefExt(defExt);
}

TOpenSaveDialog::TData::~TData() {
    // CustomFilter is not freed, as the constructor stores the caller's own pointer.
    delete[] FileName;
    delete[] Filter;
    delete[] InitialDir;
    delete[] DefExt;
}

void TOpenSaveDialog::TData::SetFilter(const char* filter) {
    // The old text is freed first, so the field must be null or a buffer allocated with new[] on
    // entry.
    delete[] Filter;
    Filter = dup_text(filter);
}
void TOpenSaveDialog::TData::SetInitialDir(const char* dir) {
    delete[] InitialDir;
    InitialDir = dup_text(dir);
}
void TOpenSaveDialog::TData::SetDefExt(const char* ext) {
    delete[] DefExt;
    DefExt = dup_text(ext);
}

TFileOpenDialog::TFileOpenDialog(TWindow* parent, TOpenSaveDialog::TData& data, TResId, const char* title, TModule*)
    : Parent(parent), Data(data), Title(title ? title : "") {}

int TFileOpenDialog::Execute() { return Run(false); }

int TFileOpenDialog::Run(bool save) {
    // "A|*.a|B|*.b" becomes the NUL-separated list the dialog call takes.
    std::vector<char> filter;
    if (Data.Filter) {
        for (const char* p = Data.Filter; *p; ++p) filter.push_back(*p == '|' ? '\0' : *p);
        // One NUL ends the last string and the other the list: "A|*.a" becomes A, NUL, *.a, NUL,
        // NUL.
        filter.push_back('\0');
        filter.push_back('\0');
    }
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Parent ? Parent->GetHandle() : nullptr;
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.data();
    ofn.lpstrCustomFilter = Data.CustomFilter;
    ofn.nMaxCustFilter = Data.CustomFilter ? 40 : 0;
    ofn.nFilterIndex = static_cast<DWORD>(Data.FilterIndex);
    // The answer is taken in room for any path the dialog can name (the size
    // it states for one too long for its buffer is a 16-bit count), and then
    // the data's buffer grows to hold it: a path deeper than MaxPath is no
    // refusal.
    std::vector<char> answer(std::max<std::size_t>(static_cast<std::size_t>(std::max(Data.MaxPath, 0)), 0x10000), '\0');
    // The buffer is zero-filled and its last byte is left out of the copy, so the preset name
    // stays terminated.
    std::strncpy(answer.data(), Data.FileName, answer.size() - 1);
    ofn.lpstrFile = answer.data();
    ofn.nMaxFile = static_cast<DWORD>(answer.size());
    ofn.lpstrInitialDir = Data.InitialDir;
    ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
    ofn.Flags = Data.Flags;
    ofn.lpstrDefExt = Data.DefExt;
    BOOL ok = save ? ::GetSaveFileName(&ofn) : ::GetOpenFileName(&ofn);
    Data.Error = ok ? 0 : ::CommDlgExtendedError();
    // Past this point the user has confirmed; on cancel the name, filter index and flags stay as
    // they were.
    if (!ok) return IDCANCEL;
    // One path, or with OFN_ALLOWMULTISELECT a list of names ending in two NULs.
    std::size_t used = std::strlen(answer.data()) + 1;
    if (ofn.Flags & OFN_ALLOWMULTISELECT)
        while (used < answer.size() && answer[used] != '\0') used += std::strlen(answer.data() + used) + 1;
    // Counts the closing NUL as well. For "dir", "a", "b" the walk stops at 8 and 9 bytes are
    // copied; a single path also gets a second NUL.
    used = std::min(used + 1, answer.size());
    // The buffer only grows, and MaxPath follows its real size. A FileName pointer held from
    // before the call is invalid after this.
    if (used > static_cast<std::size_t>(Data.MaxPath)) {
        delete[] Data.FileName;
        Data.FileName = new char[used];
        Data.MaxPath = static_cast<int>(used);
    }
    std::memcpy(Data.FileName, answer.data(), used);
    Data.FilterIndex = static_cast<int>(ofn.nFilterIndex);
    Data.Flags = ofn.Flags;
    return IDOK;
}

TChooseColorDialog::TChooseColorDialog(TWindow* parent, TData& data, TResId, const char*, TModule*)
    : Parent(parent), Data(data) {}

int TChooseColorDialog::Execute() {
    // The dialog needs room for 16 custom colours even if the caller supplies none. Working on a
    // copy keeps the caller's array unchanged on cancel.
    COLORREF custom[16] = {};
    if (Data.CustColors)
        for (int i = 0; i < 16; ++i) custom[i] = Data.CustColors[i];
    CHOOSECOLOR cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = Parent ? Parent->GetHandle() : nullptr;
    cc.rgbResult = Data.Color;
    cc.lpCustColors = custom;
    cc.Flags = Data.Flags;
    BOOL ok = ::ChooseColor(&cc);
    Data.Error = ok ? 0 : ::CommDlgExtendedError();
    if (!ok) return IDCANCEL;
    Data.Color = TColor(cc.rgbResult);
    if (Data.CustColors)
        for (int i = 0; i < 16; ++i) Data.CustColors[i] = TColor(custom[i]);
    return IDOK;
}

TChooseFontDialog::TChooseFontDialog(TWindow* parent, TData& data, TResId, const char* title, TModule*)
    : Parent(parent), Data(data), Title(title ? title : "") {}

int TChooseFontDialog::Execute() {
    CHOOSEFONT cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = Parent ? Parent->GetHandle() : nullptr;
    cf.hDC = Data.DC;
    // The dialog writes the font straight into the data; the remaining results are copied after
    // the call.
    cf.lpLogFont = &Data.LogFont;
    cf.iPointSize = Data.PointSize;
    cf.Flags = Data.Flags;
    cf.rgbColors = Data.Color;
    cf.lpszStyle = Data.Style;
    cf.nFontType = Data.FontType;
    cf.nSizeMin = Data.SizeMin;
    cf.nSizeMax = Data.SizeMax;
    // CHOOSEFONT has no field for a title, so the title travels as a separate argument.
    BOOL ok = win32::choose_font(&cf, Title.empty() ? nullptr : Title.c_str());
    Data.Error = ok ? 0 : ::CommDlgExtendedError();
    if (!ok) return IDCANCEL;
    Data.PointSize = cf.iPointSize;
    Data.Color = TColor(cf.rgbColors);
    Data.FontType = cf.nFontType;
    return IDOK;
}
