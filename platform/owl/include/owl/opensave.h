// Common-dialog wrappers: open/save file dialogs with their shared data
// record (filters as "label|patterns|..."), keeping the last path.
#pragma once

#include <string>

#include "owl/window.h"

// Wraps the file, colour and font choosers as objects that are set up with a data record and run
// by Execute. The caller fills the record, passes it to the dialog's constructor, runs the dialog
// and finds the outcome in the same record. The dialogs keep a reference to it, not a copy, so the
// record must outlive them. Opening and saving share one implementation, told apart by a flag.
class TOpenSaveDialog {
public:
    class TData {
    public:
        TData(uint32 flags = 0, const char* filter = nullptr, char* customFilter = nullptr,
              const char* initialDir = nullptr, const char* defExt = nullptr, int maxPath = 0, int filterIndex = 0);
        ~TData();
        // Not copyable, because a memberwise copy would leave two records pointing at the same
        // text buffers.
        TData(const TData&) = delete;
        TData& operator=(const TData&) = delete;
        void SetFilter(const char* filter = nullptr);
        void SetInitialDir(const char* dir);
        void SetDefExt(const char* ext);

        uint32 Flags;
        uint32 Error = 0;
        char* FileName;  // MaxPath bytes; in: the start name; out: the chosen path
        char* Filter = nullptr;
        char* CustomFilter;
        int FilterIndex;
        char* InitialDir = nullptr;
        char* DefExt = nullptr;
        int MaxPath;
    };
};

class TFileOpenDialog {
public:
    TFileOpenDialog(TWindow* parent, TOpenSaveDialog::TData& data, TResId templateId = TResId(),
                    const char* title = nullptr, TModule* module = nullptr);
    virtual ~TFileOpenDialog() = default;
    // IDOK when a file was chosen (Data.FileName), IDCANCEL otherwise.
    virtual int Execute();

protected:
    // Serves both file dialogs; the flag selects saving, which is how TFileSaveDialog gets by with
    // overriding Execute alone.
    int Run(bool save);
    TWindow* Parent;
    TOpenSaveDialog::TData& Data;
    std::string Title;
};

class TFileSaveDialog : public TFileOpenDialog {
public:
    TFileSaveDialog(TWindow* parent, TOpenSaveDialog::TData& data, TResId templateId = TResId(),
                    const char* title = nullptr, TModule* module = nullptr)
        : TFileOpenDialog(parent, data, templateId, title, module) {}
    int Execute() override { return Run(true); }
};

class TChooseColorDialog {
public:
    class TData {
    public:
        uint32 Flags = 0;
        uint32 Error = 0;
        TColor Color;
        // Null unless the caller supplies an array, which then has to live as long as the dialog
        // may use it.
        TColor* CustColors = nullptr;  // 16 entries
    };
    TChooseColorDialog(TWindow* parent, TData& data, TResId templateId = TResId(), const char* title = nullptr,
                       TModule* module = nullptr);
    int Execute();

private:
    TWindow* Parent;
    TData& Data;
};

class TChooseFontDialog {
public:
    class TData {
    public:
        HDC DC = nullptr;
        // The braces zero the whole struct, so a fresh record starts with an empty face name and a
        // height of 0.
        LOGFONT LogFont{};
        int PointSize = 0;
        uint32 Flags = 0;
        uint32 Error = 0;
        TColor Color;
        char* Style = nullptr;
        uint16 FontType = 0;
        int SizeMin = 0, SizeMax = 0;
    };
    TChooseFontDialog(TWindow* parent, TData& data, TResId templateId = TResId(), const char* title = nullptr,
                      TModule* module = nullptr);
    int Execute();

private:
    TWindow* Parent;
    // Bound at construction and never rebound, so each dialog object works on one record.
    TData& Data;
    std::string Title;  // the window title; empty: the standard one
};
