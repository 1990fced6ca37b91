// The message box as it is laid out for showing: wide enough for its
// caption in a title bar, however short its text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include <windows.h>

#include "win32/services.h"
#include "win32/window_testing.h"

namespace {

TEST(MessageBoxSize, AtLeastAsWideAsItsCaptionInABoldTitleWithItsButtons) {
    win32::ensure_application();
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics title(bold);
    struct Case {
        const char* text;
        const char* caption;
        UINT flags;
    };
    const Case cases[] = {
        {"x", "Job-Fehler in Zeile 3", MB_OK},
        {"Zahl erwartet", "Job-Fehler in Zeile 123: Bereich außerhalb des Bildes", MB_OK | MB_ICONSTOP},
        {"?", "Das Bild /tmp/ein/recht/langer/Pfad/bild.bmp", MB_YESNOCANCEL},
        {"", "Fehler", MB_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const QSize size = win32::testing::message_box_size(c.text, c.caption, c.flags);
        // The caption, and the icon and three frame buttons of a bar at
        // least a caption high.
        EXPECT_GE(size.width(), title.horizontalAdvance(QString::fromUtf8(c.caption)) +
                                    4 * GetSystemMetrics(SM_CYCAPTION));
    }
}

TEST(MessageBoxSize, ALongTextStillSetsTheWidth) {
    win32::ensure_application();
    const std::string text(120, 'W');
    const QSize wide = win32::testing::message_box_size(text.c_str(), "x", MB_OK);
    const QSize narrow = win32::testing::message_box_size("W", "x", MB_OK);
    EXPECT_GT(wide.width(), narrow.width() + 200);
}

}  // namespace
