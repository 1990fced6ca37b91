// The hover controls of the small tool strips: a picture in place and a
// hidden bitmap button over it, shown while the mouse is over its place.
#pragma once

#include "win32/types.h"

class TButton;
class TStatic;
class TWindow;

// Makes and creates the picture and the button at (0, 0), 20 x 20, both
// showing `image` (when given); the button stays hidden.
void make_hover_pair(TWindow* parent, int buttonId, HBITMAP image, TStatic*& picture, TButton*& button);
// Shows the control and puts it into the popup slot (when there is one).
void show_hovered(TWindow** slot, TWindow* control);
