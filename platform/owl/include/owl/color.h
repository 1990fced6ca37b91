// TColor: a COLORREF (0x00BBGGRR, red in the low byte) with the class
// library's constructors and named colours.
#pragma once

#include "win32/types.h"

class TColor {
public:
    constexpr TColor() : Value(0) {}
    constexpr TColor(COLORREF value) : Value(value) {}
    constexpr TColor(int r, int g, int b) : Value(RGB(r, g, b)) {}
    constexpr TColor(const RGBQUAD& q) : Value(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue)) {}
    constexpr TColor(const RGBTRIPLE& t) : Value(RGB(t.rgbtRed, t.rgbtGreen, t.rgbtBlue)) {}
    constexpr TColor(const PALETTEENTRY& pe) : Value(RGB(pe.peRed, pe.peGreen, pe.peBlue)) {}

    constexpr operator COLORREF() const { return Value; }
    constexpr COLORREF GetValue() const { return Value; }
    constexpr void SetValue(COLORREF value) { Value = value; }

    constexpr BYTE Red() const { return GetRValue(Value); }
    constexpr BYTE Green() const { return GetGValue(Value); }
    constexpr BYTE Blue() const { return GetBValue(Value); }
    constexpr BYTE GetRed() const { return Red(); }
    constexpr BYTE GetGreen() const { return Green(); }
    constexpr BYTE GetBlue() const { return Blue(); }

    // The colour as the bytes of a colour table entry (B, G, R, 0).
    constexpr RGBQUAD ToRGBQUAD() const { return RGBQUAD{Blue(), Green(), Red(), 0}; }

    // System colours are kept as 0x80000000 | the system colour index and
    // resolved by whoever paints with them.
    static constexpr COLORREF SysFlag = 0x80000000u;
    constexpr bool IsSysColor() const { return (Value & 0xFF000000u) == SysFlag; }
    constexpr int Index() const { return static_cast<int>(Value & 0xFFFFu); }

    static const TColor Black, LtGray, Gray, LtRed, LtGreen, LtYellow, LtBlue, LtMagenta, LtCyan, White;
    static const TColor SysScrollbar, SysDesktop, SysActiveCaption, SysInactiveCaption, SysMenu, SysWindow,
        SysWindowFrame, SysMenuText, SysWindowText, SysCaptionText, SysBtnFace, SysBtnShadow, SysGrayText,
        SysBtnText, SysBtnHighlight;

private:
    COLORREF Value;
};

inline constexpr TColor TColor::Black{0, 0, 0};
inline constexpr TColor TColor::LtGray{192, 192, 192};
inline constexpr TColor TColor::Gray{128, 128, 128};
inline constexpr TColor TColor::LtRed{255, 0, 0};
inline constexpr TColor TColor::LtGreen{0, 255, 0};
inline constexpr TColor TColor::LtYellow{255, 255, 0};
inline constexpr TColor TColor::LtBlue{0, 0, 255};
inline constexpr TColor TColor::LtMagenta{255, 0, 255};
inline constexpr TColor TColor::LtCyan{0, 255, 255};
inline constexpr TColor TColor::White{255, 255, 255};
// System colour indices: scroll bar 0, desktop 1, active caption 2, inactive
// caption 3, menu 4, window 5, window frame 6, menu text 7, window text 8,
// caption text 9, button face 15, button shadow 16, grey text 17, button text
// 18, button highlight 20.
inline constexpr TColor TColor::SysScrollbar{TColor::SysFlag | 0};
inline constexpr TColor TColor::SysDesktop{TColor::SysFlag | 1};
inline constexpr TColor TColor::SysActiveCaption{TColor::SysFlag | 2};
inline constexpr TColor TColor::SysInactiveCaption{TColor::SysFlag | 3};
inline constexpr TColor TColor::SysMenu{TColor::SysFlag | 4};
inline constexpr TColor TColor::SysWindow{TColor::SysFlag | 5};
inline constexpr TColor TColor::SysWindowFrame{TColor::SysFlag | 6};
inline constexpr TColor TColor::SysMenuText{TColor::SysFlag | 7};
inline constexpr TColor TColor::SysWindowText{TColor::SysFlag | 8};
inline constexpr TColor TColor::SysCaptionText{TColor::SysFlag | 9};
inline constexpr TColor TColor::SysBtnFace{TColor::SysFlag | 15};
inline constexpr TColor TColor::SysBtnShadow{TColor::SysFlag | 16};
inline constexpr TColor TColor::SysGrayText{TColor::SysFlag | 17};
inline constexpr TColor TColor::SysBtnText{TColor::SysFlag | 18};
inline constexpr TColor TColor::SysBtnHighlight{TColor::SysFlag | 20};
