/*
 * Sets the starting values of the parameter block and deletes its font on destruction.
 */
#include "dialoge/records.h"

#include "owl/gdiobjec.h"

// ComponentMask 7 sets bits 0 to 2, so all three components start switched on.
ParamInits::ParamInits()
    : EditMode(0), ViewFlag(0), ColourSystem(0), ComponentMask(7), PanelFlags(3), ToolIndex(1), PenWidth(1),
      PointCount(4), ZoomShift(0), Colour(0), Font(nullptr), TextAngle(0), LogicMode(0), Changed(1),
      FunctionStrength(20), FunctionNumber(0), TransferTool(1), WindowList(nullptr), OwnEntry(nullptr),
      ProgramPath(nullptr), StatusText(nullptr), MainWindow(nullptr) {}

ParamInits::~ParamInits() {
    if (Font) {
        delete Font;
        Font = nullptr;
    }
}
