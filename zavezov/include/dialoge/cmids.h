// Command ids between dialoge's windows and the painting program's windows.
// Each is sent by calling the receiver's EvCommand(id, 0, 0).
#pragma once

// Tool window to the view: keep the undo copy, the picture is about to change.
constexpr int CM_BEFORE_CHANGE = 1002;
// Tool window to its parent, the editing panel: the shown picture or the picture changed in place.
constexpr int CM_PICTURE_CHANGED = 777;
// To the editing window: the full picture was replaced or written.
constexpr int CM_PICTURE_REPLACED = 780;
// Editing window to the panel or view of every other window of the same picture.
constexpr int CM_PANEL_REFRESH = 778;
// A picture window to its own client.
constexpr int CM_PANEL_REFRESH_OWN = 781;
// Tool window to the view: a drag was cancelled; rebuild and repaint.
constexpr int CM_VIEW_REBUILD = 1011;
// Panel to its view: repaint without rebuilding.
constexpr int CM_VIEW_REFRESH = 1001;
// Stretched view to the panel after a size change.
constexpr int CM_RELAYOUT = 888;
// To the colour chooser panel in the panel slot: read the settings record again.
constexpr int CM_PARAMS_CHANGED = 999;
// Colour system 0..5 chosen.
constexpr int CM_SYSTEM_RGB = 200;
constexpr int CM_SYSTEM_HSV = 201;
constexpr int CM_SYSTEM_HEG = 202;
constexpr int CM_SYSTEM_IBR = 203;
constexpr int CM_SYSTEM_YCC = 204;
constexpr int CM_SYSTEM_GBG = 205;
// Colour-system dialog in exclusive mode: component 0, 1 or 2 alone.
constexpr int CM_ONLY_COMPONENT0 = 300;
constexpr int CM_ONLY_COMPONENT1 = 301;
constexpr int CM_ONLY_COMPONENT2 = 302;
// Logic mode 0..3.
constexpr int CM_LOGIC_COPY = 600;
constexpr int CM_LOGIC_AND = 601;
constexpr int CM_LOGIC_OR = 602;
constexpr int CM_LOGIC_XOR = 603;
// To the range-limit window: move the sliders to the bounds in the record.
constexpr int CM_RANGE_SET = 400;
// To the editing panel: open the range-limit window.
constexpr int CM_OPEN_RANGE_LIMITS = 1004;
// Range-limit window to its panel: it closed.
constexpr int CM_RANGE_CLOSED = 1200;
// Text box to its panel: it closed.
constexpr int CM_TEXT_CLOSED = 1201;
// To the range-limit frame and the colour-manager frame: the owner closes, forget it.
constexpr int CM_OWNER_CLOSING = 1202;

// Inside dialoge.
// Colour chooser panel to its effective-colour display.
constexpr int CM_COLOUR_CHOSEN = 998;
// Within the job windows.
constexpr int CM_JOB_LOADED = 555;
// Function chooser to its parent: CM_FUNCTION_FIRST + function code
// (functions 0..89, then the picture items from CM_PICTURE_ITEM_FIRST).
constexpr int CM_FUNCTION_FIRST = 3200;
constexpr int CM_PICTURE_ITEM_FIRST = 3290;
