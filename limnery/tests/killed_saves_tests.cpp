// Limnery's saves killed at any moment: the old picture or the new one
// stays whole, and once a later save has ended nothing else is left, neither
// beside the picture nor in the temporary folder.
#include "helpers.h"

#include <sys/stat.h>

#include <memory>

#include "catalogue.h"
#include "save.h"
#include "testkit/environment.h"
#include "testkit/killed_saves.h"
#include "win32/services.h"

namespace {

// Version i % 2 of a picture large enough that its save takes a while.
std::unique_ptr<TDib> Version(int i, int w = 1200, int h = 800) {
    std::unique_ptr<TDib> dib(limnery_test::Picture(w, h));
    if (i % 2)
        for (int y = 0; y < h; y += 2) dib->GetRow(y)[0] = 1;
    return dib;
}

// The saves below `base`, each with the temporary folder "tmp" there.
std::vector<testkit::KillRoad> SaveRoads(const std::string& base) {
    const std::string bmp = base + "bmp/", bz2 = base + "bz2/", jpg = base + "jpg/", cts = base + "cts/",
                      temp = base + "tmp/";
    for (const std::string& f : {bmp, bz2, jpg, cts, temp}) ::mkdir(f.c_str(), 0700);
    std::vector<std::string> thumbnails;
    for (int k = 0; k < 4; ++k) thumbnails.push_back(limnery::ThumbnailFile("", k).substr(1));
    const long long rows = 1200LL * 3 * 800;
    return {
        {"BMP", bmp + "bild.bmp", {{bmp, {"bild.bmp"}}, {temp, {}}},
         [bmp, temp](int i) {
             testkit::FolderScope temps(testkit::FolderScope::Temp, temp);
             return limnery::SaveBmp(*Version(i), bmp + "bild.bmp");
         },
         rows},
        // The BMP goes to a file in the temporary folder, packed beside the target.
        {"bzip2-packed BMP", bz2 + "bild.bz2", {{bz2, {"bild.bz2"}}, {temp, {}}},
         [bz2, temp](int i) {
             testkit::FolderScope temps(testkit::FolderScope::Temp, temp);
             return limnery::SaveBz2(*Version(i), bz2 + "bild.bz2");
         },
         rows},
        // The BMP beside the target, loaded and saved as JPEG.
        {"JPEG", jpg + "bild.jpg", {{jpg, {"bild.jpg"}}, {temp, {}}},
         [jpg, temp](int i) {
             testkit::FolderScope temps(testkit::FolderScope::Temp, temp);
             return jpg_speichern(nullptr, Version(i).get(), (jpg + "bild.jpg").c_str(), 85);
         },
         rows},
        // The catalogue file, then each thumbnail through a BMP beside it.
        {"catalogue", cts + "urlaub.cts", {{cts, {"urlaub", "urlaub.cts"}}, {cts + "urlaub/", thumbnails}, {temp, {}}},
         [cts, temp](int i) {
             testkit::FolderScope temps(testkit::FolderScope::Temp, temp);
             limnery::CatalogueData data{"/bilder", "", {}};
             for (int k = 0; k < 4; ++k) data.Entries.push_back({k * 10 + i % 2, 0, "b" + std::to_string(k) + ".jpg"});
             std::vector<std::unique_ptr<TDib>> pictures;
             std::vector<const TDib*> thumbs;
             for (int k = 0; k < 4; ++k) {
                 pictures.push_back(Version(i, 600, 400));
                 thumbs.push_back(pictures.back().get());
             }
             std::string path = cts + "urlaub.cts";
             return limnery::WriteCatalogue(nullptr, path, data, thumbs);
         },
         600LL * 3 * 400},
    };
}

}  // namespace

// Each of Limnery's saves, killed again and again in a child process at a
// moment it is seen writing its temporary file.
TEST(KilledLimnerySaves, LeaveTheOldOrTheNewPictureAndNothingElse) {
    // Scratch files of the bzip2 and JPEG saves go to a temporary folder on
    // the same file system.
    testkit::expect_roads_leave_nothing_everywhere(SaveRoads, 8, false);
}
