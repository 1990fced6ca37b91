// The export dialogs: their defaults, controls and the values they leave.
#include <gtest/gtest.h>

#include "codecs/CJpegGroup2Bmp.h"
#include "codecs/gif_codec.h"
#include "codecs/pcd_icon.h"
#include "codecs/pcx_codec.h"
#include "codecs/tiff_codec.h"
#include "dialog_support.h"
#include "test_support.h"

using namespace ct;

namespace {

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The codec objects outlive a test, so without this the options set by one test would
        // reach the next.
        reset_codec_settings();
        SetCodecInstance(GetModuleHandle(nullptr));
    }
};

TEST_F(Dialogs, GifDefaultsAndToggles) {
    DialogScript script;
    gifCodec().options = GifExportOptions{89, 0, 1, 0};
    script.then([](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, 103), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d, 112), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d, 118), BST_CHECKED);  // grey back to 1 before the dialog
        click(d, 107);
        click(d, 116);
        // The box opened checked although grey was set to 0 above, so this one click turns it off
        // and OK stores 0.
        click(d, 118);
        click(d, IDOK);
    });
    EXPECT_EQ(ShowGifExportDialog(), 1);
    EXPECT_EQ(gifCodec().options.version, 89);
    EXPECT_EQ(gifCodec().options.globalTable, 1);
    EXPECT_EQ(gifCodec().options.interlaced, 1);
    EXPECT_EQ(gifCodec().options.grey, 0);
    script.then([](HWND d) { click(d, IDCANCEL); });
    EXPECT_EQ(ShowGifExportDialog(), 0);
    EXPECT_EQ(script.shown, 2);
}

TEST_F(Dialogs, PcxCompressionAndBitCount) {
    DialogScript script;
    pcxCodec().options.bitCount = 24;
    pcxCodec().options.rle = 0;
    script.then([](HWND d) {
        EXPECT_EQ(item_int(d, 104), 24);
        EXPECT_EQ(IsDlgButtonChecked(d, 108), BST_CHECKED);
        click(d, 113);
        click(d, IDOK);
    });
    EXPECT_EQ(ShowPcxExportDialog(), 1);
    EXPECT_EQ(pcxCodec().options.rle, 0);
    EXPECT_EQ(pcxCodec().options.format, 0x200);
    EXPECT_EQ(pcxCodec().options.version, 5);
}

TEST_F(Dialogs, TiffWorkingCopyAndStripSize) {
    DialogScript script;
    // The bit count decides what the dialog offers: with 8 it shows "P" and greys out control 114,
    // with 1 further down it shows "B" and enables it.
    tiffCodec().options.bitCount = 8;
    script.then([](HWND d) {
        EXPECT_EQ(item_int(d, 104), 8);
        EXPECT_EQ(item_int(d, 121), 10);
        EXPECT_EQ(item_text(d, 122), "P");
        EXPECT_EQ(IsDlgButtonChecked(d, 117), BST_CHECKED);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 114)));
        click(d, 119);
        SetDlgItemText(d, 121, "25");
        click(d, IDOK);
    });
    EXPECT_EQ(ShowTiffExportDialog(), 1);
    EXPECT_EQ(tiffCodec().options.compression, 5);
    EXPECT_EQ(tiffCodec().options.stripSizeKB, 25);
    // Not a number: the strip size stays; Cancel changes nothing.
    tiffCodec().options.bitCount = 1;
    script.then([](HWND d) {
        EXPECT_EQ(item_text(d, 122), "B");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 114)));
        click(d, 109);
        SetDlgItemText(d, 121, "abc");
        click(d, IDOK);
    });
    EXPECT_EQ(ShowTiffExportDialog(), 1);
    EXPECT_EQ(tiffCodec().options.compression, 1);
    // The result is 10 and not the 25 accepted in the first run, so that earlier choice does not
    // carry over into this dialog.
    EXPECT_EQ(tiffCodec().options.stripSizeKB, 10);
    script.then([](HWND d) {
        click(d, 119);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(ShowTiffExportDialog(), 0);
    // With OK, control 119 gave 5 in the first run. Here Cancel drops the working copy, so the 5
    // does not arrive.
    EXPECT_EQ(tiffCodec().options.compression, 32773);  // set by the dialog function itself
}

TEST_F(Dialogs, JpegQualityScrolling) {
    DialogScript script;
    script.then([](HWND d) {
        EXPECT_EQ(item_int(d, 102), 100);
        scroll(d, 101, SB_LINELEFT);
        scroll(d, 101, SB_PAGELEFT);
        // A line step is 1 and a page step is 10: 100 - 1 - 10 = 89.
        EXPECT_EQ(item_int(d, 102), 89);
        scroll(d, 101, SB_THUMBTRACK, 42);
        scroll(d, 101, SB_LINERIGHT);
        scroll(d, 101, SB_ENDSCROLL);
        // Tracking sets the position outright to 42, the line step makes it 43, and the
        // end-of-scroll notice must leave it alone.
        EXPECT_EQ(item_int(d, 102), 43);
        click(d, IDOK);
    });
    EXPECT_EQ(ShowJpegExportDialog(GetModuleHandle(nullptr)), 43);
    EXPECT_EQ(jpegCodec().quality, 43);
    script.then([](HWND d) {
        EXPECT_EQ(item_int(d, 102), 43);  // the position last chosen
        scroll(d, 101, SB_LEFT);
        scroll(d, 101, SB_LINELEFT);
        // SB_LEFT goes to the lower bound 1 and the line step after it must stop there, not reach
        // 0, which is what the dialog function returns for Cancel.
        EXPECT_EQ(item_int(d, 102), 1);
        scroll(d, 101, SB_RIGHT);
        scroll(d, 101, SB_PAGERIGHT);
        EXPECT_EQ(item_int(d, 102), 100);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(ShowJpegExportDialog(GetModuleHandle(nullptr)), 0);
    EXPECT_EQ(jpegCodec().quality, 0);
    // Cancel gives quality 0 but does not undo the scrolling: the position stays at the 100 last
    // reached, not the 43 the dialog opened with.
    EXPECT_EQ(jpegCodec().scrollPos, 100);
}

TEST_F(Dialogs, PcdSizeCancelKeepsTheChoice) {
    DialogScript script;
    script.then([](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, 95), BST_CHECKED);
        EXPECT_EQ(pcdCodec().resolution, 2);
        click(d, 97);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(ShowPcdSizeDialog("/some/where/IMG0001.PCD"), 0);
    // Unlike the TIFF dialog there is no working copy to drop: Cancel returns 0, yet the
    // resolution does not go back to the 2 seen on opening.
    EXPECT_EQ(pcdCodec().resolution, 0);
    // The title takes the file name without its directory and with the extension in lower case:
    // IMG0001.PCD becomes IMG0001.pcd.
    EXPECT_EQ(script.title, "Photo-CD Size of <IMG0001.pcd>");
}

}  // namespace
