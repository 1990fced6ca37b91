#pragma once
#include "owl/gadgetwi.h"
