// A thumbnail: the picture behind a slide, read through the all-formats
// converter, shrunk to the on-disk size and kept in a ".TMB" cache file; or,
// with an on-disk size of -1 x -1, the whole picture without any cache.
#pragma once

#include <string>

#include "codecs/CBrennFmt2Bmp.h"
#include "win32/files.h"

class MosaicFile : public CBrennFmt2Bmp {
public:
    MosaicFile(HWND window, const char* path, const char* cacheFolder, int onDiskCx, int onDiskCy, int thumbCx,
               int thumbCy, DWORD rop, int storeFlag, int hiColor, int reduceFlag, int exactFlag, int* fromCache);
    MosaicFile(const MosaicFile& other);
    ~MosaicFile() override;

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override;
    FileStatus storeToDisk(const char* target) override;
    int getData() override;

    int retKind() const { return kind; }
    int retFromCache() const { return fromCache; }
    const char* retCacheFile() const { return cacheFile ? cacheFile->getS() : ""; }
    const char* retPicturePath() const { return picturePath.getS(); }

    // Thumbnail kind by the exact extension: 1 GIF, 2 BMP, 3 ZQB, 4 JPEG,
    // 5 PCX/PCD/TIF, 6 WMF, 7 ICO, 8 anything else.
    static int kindOf(const char* path);
    // The cache file of a picture: folder + the picture's folder + its whole
    // name + ".TMB"; beside the picture without a folder.
    static std::string cachePath(const char* picture, const char* cacheFolder);

protected:
    int createThumbnail();
    void createBitmapFromIcon(HICON icon);
    // `cache`: the cache file as it is read (through its folder held open).
    int isTmbHiColor(const char* cache);
    int getDataOfBase();

private:
    int cacheFits(const char* cache);
    // The picture file the path names now, as reading it would reach it; 0 when there is none.
    int pictureNow(win32::FileIdentity& id) const;
    // Whether the cache file `cache` was made from that very file.
    int madeFromPictureNow(const char* cache) const;
    void releasePicture();
    int thumbCx = 0, thumbCy = 0;
    int onDiskCx = 0, onDiskCy = 0;
    int storeFlag = 0, exactFlag = 0, hiColorFlag = 0, reduceFlag = 0;
    int fromCache = 0;
    MString* cacheFolder = nullptr;  // owned
    MString* cacheFile = nullptr;    // owned
    MString cacheSubFolder;
    MString picturePath;
    int kind = 0;
};

namespace browser {
// Whether `path` names a regular file (symbolic links followed).
bool is_regular_file(const char* path);
}  // namespace browser
