#pragma once
#include "owl/gadget.h"
