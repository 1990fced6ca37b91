// TDruckChild: the print page.
#include "printing.h"

// Hands everything to TMDIChild; no default client is made here.
TDruckChild::TDruckChild(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient, TModule* module)
    : TMDIChild(parent, title, client, shrinkToClient, module) {}
