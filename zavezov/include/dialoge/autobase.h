// TAutoBase: colour cycling. Every step of the worker thread moves each
// selected component of every pixel of the shown picture on by 1/255 of its
// range, starting again at the lower bound past the upper one.
#pragma once

#include <atomic>

#include "dialoge/worker.h"

class TBtnBitmap;
class TButton;
class TStatic;
struct farb_struct;

class TAutoBase : public TThreadBase {
public:
    TAutoBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TAutoBase() override;

    farb_struct* Colours = nullptr;  // one per pixel of the base copy; owned
    TDib* Base = nullptr;            // owned
    TStatic* ButtonPicture = nullptr;
    TBtnBitmap* ButtonBitmap = nullptr;
    TButton* FixButton = nullptr;  // 1004
    std::atomic<int> Steps{0};     // 0 to 255

    bool CanClose() override;
    void Reset() override;
    void Hilfe() override;
    bool ClockTick() override;
    void EvMouseMove(uint modifiers, TPoint& point) override;

    farb_struct* gib_struct(farb_struct* old);
    TDib* increase();
    TDib* gib_dib();
    TDib* incremental(TDib* picture);
    void CopyBNClicked();

protected:
    void SetupWindow() override;

private:
    bool still_shown() const;
    TDib* colours_to_dib(bool step);
    void limit(TDib* picture, TDib* reference);
    DECLARE_RESPONSE_TABLE(TAutoBase);
};

// The value after `count` cycling steps of `step` within [lower, upper].
int cycle_value(int value, int step, int lower, int upper, int count);
