/*
 * Draws a metafile into a DIB, using the size, colour type and background last stored by
 * setBmpSizeAndTyp. storeAsBmp takes these values from the export dialog, renders the metafile
 * afresh and lets BitmapFile write the result. The MetaFile object exists only while getData runs.
 */
#include "codecs/CMeta2Bmp.h"

#include "codecs/codec_dialogs.h"
#include "metafile.h"

CMeta2Bmp::CMeta2Bmp() {
    clear();
    defTyp();
}

CMeta2Bmp::CMeta2Bmp(HWND window, HINSTANCE instance, const char* path, DWORD rasterOperation) {
    clear();
    defTyp();
    setOwner(window, instance, rasterOperation);
    setFileName(path);
    picturePresent = getData();
}

CMeta2Bmp::CMeta2Bmp(const CMeta2Bmp&) : CJpegGroup2Bmp() {
    clear();
    defTyp();
}

CMeta2Bmp::~CMeta2Bmp() { delete metaFile; }

void CMeta2Bmp::defTyp() { setTyp("CMeta2Bmp"); }

MObject* CMeta2Bmp::retMemCopyOfMyself() const { return new CMeta2Bmp(*this); }

void CMeta2Bmp::clear() {
    metaFile = nullptr;
    renderWidth = renderHeight = 0;
    renderTyp = BT_8;
    // White, with all three colour bytes at 255.
    background = 0xFFFFFF;
}

void CMeta2Bmp::setBmpSizeAndTyp(int w, int h, BitmapTyp typ, unsigned long bg) {
    renderWidth = w;
    renderHeight = h;
    renderTyp = typ;
    background = bg;
}

int CMeta2Bmp::getData() {
    delete metaFile;
    // The background is split from the lowest byte up: 0x336699 is passed on as 0x99, 0x66, 0x33.
    metaFile = new MetaFile(hWnd, hInst, fileName.getS(), int(background & 0xFF), int((background >> 8) & 0xFF),
                            int((background >> 16) & 0xFF));
    int ok = metaFile->hasPicture() && CreateDataBlank(renderWidth, renderHeight, renderTyp, 1);
    if (ok) {
        HDC wdc = GetDC(hWnd);
        HDC mem = CreateCompatibleDC(wdc);
        HGDIOBJ old = SelectObject(mem, retDeviceBitmap());
        metaFile->showAndStretchAt(mem, 0, 0, renderWidth, renderHeight, COLORONCOLOR, SM_FIT, 0, 0, 0, 0);
        // GetDIBits demands that the bitmap is not selected into a device context, so the old
        // object goes back before the pixels are fetched.
        SelectObject(mem, old);
        ok = GetDIBits(mem, retDeviceBitmap(), 0, UINT(renderHeight), pixels, reinterpret_cast<BITMAPINFO*>(infoHeader),
                       DIB_RGB_COLORS) > 0;
        DeleteDC(mem);
        ReleaseDC(hWnd, wdc);
        if (ok) init(GetPixelDataOffset());  // the palette of the table GetDIBits wrote
        ok = ok && picturePresent;
    }
    delete metaFile;
    metaFile = nullptr;
    // A picture that was created but not drawn or read back is released here too, so failure
    // leaves no half-made bitmap.
    if (!ok) {
        freePicture();
        return 0;
    }
    return 1;
}

FileStatus CMeta2Bmp::storeAsBmp(const char* target) {
    if (!picturePresent) return FS_NOPICTURE;
    if (!ShowWmfExportDialog(hInst, hWnd, fileName.getS())) return FS_OK;  // cancelled: nothing written
    const WmfExportState& st = wmfExport();
    // Sizes over 65535 become 0 instead of being cut down to the limit: 70000 is passed on as 0.
    // Any depth other than 24 means 8 bits.
    setBmpSizeAndTyp(int(st.width > 65535 ? 0 : st.width), int(st.height > 65535 ? 0 : st.height),
                     st.depth == 24 ? BT_24 : BT_8, 0xFFFFFF);
    picturePresent = CMeta2Bmp::getData();  // the metafile itself, whatever the derived class reads
    if (!picturePresent) return FS_NOPICTURE;
    return BitmapFile::storeToDisk(target);
}
