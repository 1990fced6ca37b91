// The pictures and text files the VCL writes (Quillet's scaled copies and
// gallery pages), killed at any moment: the old file or the new one stays
// whole, and once a later save has ended nothing else is left.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "testkit/environment.h"
#include "testkit/killed_saves.h"
#include "vcl/jpeg.h"
#include "vcl/sysutils.h"

using namespace vcl;

namespace {

TPixels Pixels(int i) {
    TPixels p;
    p.Width = 2000;
    p.Height = 1500;
    p.Argb.resize(static_cast<std::size_t>(p.Width) * p.Height);
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x)
            p.Argb[static_cast<std::size_t>(y) * p.Width + x] =
                0xFF000000u | static_cast<std::uint32_t>((x * (i % 2 ? 3 : 5)) & 0xFF) << 16 |
                static_cast<std::uint32_t>((y * 7) & 0xFF) << 8 | static_cast<std::uint32_t>((x ^ y) & 0xFF);
    return p;
}

std::vector<testkit::KillRoad> Roads(const std::string& base) {
    const std::string jpg = base + "jpg/", html = base + "html/";
    for (const std::string& f : {jpg, html}) ::mkdir(f.c_str(), 0700);
    // The two pictures, each loaded afresh for its save.
    for (int v = 0; v < 2; ++v) {
        const std::vector<std::uint8_t> data = EncodeJpeg(Pixels(v), 95);
        std::ofstream(base + "v" + std::to_string(v) + ".jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    return {
        {"JPEG picture", jpg + "Foto_(2000x1500).jpg", {{jpg, {"Foto_(2000x1500).jpg"}}},
         [base, jpg](int i) {
             TJPEGImage j;
             j.LoadFromFile(base + "v" + std::to_string(i % 2) + ".jpg");
             j.SaveToFile(jpg + "Foto_(2000x1500).jpg");
             return true;
         }},
        {"text file", html + "seite1.htm", {{html, {"seite1.htm"}}},
         [html](int i) {
             TextFile f;
             AssignFile(f, html + "seite1.htm");
             Rewrite(f);
             for (int line = 0; line < 40000; ++line)
                 Writeln(f, "<tr><td><a href=\"b" + std::to_string(line + i % 2) + ".jpg\">Bild</a></td></tr>");
             CloseFile(f);
             return true;
         }},
    };
}

}  // namespace

TEST(KilledVclSaves, LeaveTheOldOrTheNewFileAndNothingElse) {
    testkit::expect_roads_leave_nothing_everywhere(Roads, 8, true);
}
